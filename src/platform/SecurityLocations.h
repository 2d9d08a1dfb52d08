#pragma once
// Where the administrator's configuration and the trust files live: the system folder
// (/etc) and the user's data folder ($XDG_DATA_HOME, else ~/.local/share). Tests point
// both at folders of their own, so that no test reads the machine's real settings.

#include <string>

struct SecurityLocations {
    std::string systemFolder;
    std::string userDataFolder;  // empty when neither variable gives one
};

// The locations in force: the override when one is set, else the system's.
SecurityLocations CurrentSecurityLocations();
// Replaces the locations until it is called again with null.
void OverrideSecurityLocations(const SecurityLocations* locations);

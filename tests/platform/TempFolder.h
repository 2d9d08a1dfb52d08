#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path; }
    // Writes a file (creating its folders) and answers its path.
    std::string WriteFile(const std::string& relative, const std::string& bytes);
    static std::string ReadFile(const std::string& path);

private:
    std::string path;
};

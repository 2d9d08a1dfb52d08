#pragma once
// What the display list asks of the text engine for edit-text objects. The inert
// defaults make no field, so edit texts are placed without one.

class PlacedObject;

class MovieTextHooks {
public:
    virtual ~MovieTextHooks() = default;

    // The one inert instance, for a movie that is given none.
    static MovieTextHooks inert;

    // TextFieldEngine::Create for the object; null when none is made.
    virtual void* CreateTextField(PlacedObject& object) {
        (void)object;
        return nullptr;
    }
    // TextFieldEngine::SyncFromVariable after placement.
    virtual void SyncFromVariable(void* field) { (void)field; }
    // The field goes away with its object.
    virtual void DestroyTextField(void* field) { (void)field; }
};

inline MovieTextHooks MovieTextHooks::inert;

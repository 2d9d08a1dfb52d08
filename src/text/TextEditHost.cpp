/*
 * Provides one shared host object, created on first use.
 */
#include "text/TextEditHost.h"

TextEditHost& TextEditHost::Inert() {
    static TextEditHost inert;
    return inert;
}

#pragma once
// What HTML import asks of a field's style sheet: the rule of a selector. The script's
// style sheet class keeps the rules; the field sees them only through this lookup.

#include <string>

struct TextFormatRecord;

class StyleSheetRules {
public:
    virtual ~StyleSheetRules() = default;
    // The format of the rule for a selector ("p", ".big", "a:link"), whose display says
    // how the element flows; null when the sheet has no such rule. Selectors compare
    // ignoring ASCII case.
    virtual const TextFormatRecord* FindRule(const std::string& selector) const = 0;
};

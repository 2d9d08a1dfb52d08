/*
 * Backs script text format objects with a native TextFormatRecord and converts its properties to
 * and from script values. Construct and NewTextFormatValue each make a record, turn the object
 * into a text format and hand the record over through AttachRecord, after which the object's
 * finalizer frees it. Later calls arrive at TextFormatDispatcher, which finds the record with
 * TextFormatRecordOf and picks getter or setter by the parity of the method index. Apart from the
 * display, a property has a bit in the record that says whether it is defined, and its getter
 * gives null while the bit is off.
 */
#include "builtins1/TextFormatNatives.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "builtins1/ArrayNatives.h"
#include "builtins1/TextExtent.h"
#include "foundation/Matrix.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "text/TextFormatRecord.h"

// Records are kept as pointers in a 32-bit data word. A build with wider pointers would cut them,
// so it stops here.
static_assert(sizeof(TextFormatRecord*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

using R = TextFormatRecord;

constexpr uint8_t kKind = ActionObject::kKindTextFormat;
// Setters round numbers to the nearest integer from this version; below it they truncate.
constexpr int32_t kRoundingVersion = 8;
// Kerning and letter spacing are properties from this version.
constexpr int32_t kSpacingVersion = 8;
// The constructor looks at this many arguments (its last two are ignored).
constexpr int32_t kConstructorArgs = 15;

// The order fixes the method indexes: names are numbered from 1 in steps of two, so "display", the
// seventeenth, gets 1 + 2 * 16 = 33. Inserting or moving a name would shift the ones after it away
// from TextFormatMethod. The last written zero and the literal's own terminator form the empty
// name that ends the walk.
constexpr const char* kAccessorNames =
    "font\0size\0color\0url\0target\0bold\0italic\0underline\0align\0leftMargin\0rightMargin\0indent\0leading\0"
    "blockIndent\0tabStops\0bullet\0display\0";
// These continue the list above without a gap: the eighteenth name gets 35 and the nineteenth 37.
constexpr const char* kSpacingNames = "kerning\0letterSpacing\0";

// The position is the number stored in the record: AlignmentOf returns it and the getter looks the
// name up by it.
constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};
// The getter indexes this by the record's display, so the order has to agree with the kDisplay
// constants.
constexpr const char* kDisplayNames[] = {"block", "inline", "none"};

// The finalizer that AttachRecord sets. It receives the object's data word, and a word of 0
// deletes nothing.
void FreeRecord(ActionObject*, uint32_t data) { delete reinterpret_cast<R*>(uintptr_t(data)); }

// HasArg is asked first, so argv is not read past the arguments passed.
bool Given(const NativeCall& call, int32_t i) { return call.HasArg(i) && !call.argv[i].IsNullOrUndefined(); }

// This and ArgNumber read argv without a check. Callers first make sure the argument exists,
// through Given or argc.
bool ArgTruth(const NativeCall& call, int32_t i) { return call.player->script.ToBoolean(call.argv[i]); }

double ArgNumber(const NativeCall& call, int32_t i) { return call.player->script.ToNumber(call.argv[i]); }

std::string ArgString(const NativeCall& call, int32_t i) {
    // The buffer belongs to this function, so it is copied and then freed. A null one reads as
    // empty text.
    char* text = call.NewArgText(i);
    std::string out = text ? text : "";
    FreeText(text);
    return out;
}

// The alignment a text names, ignoring ASCII case; -1 for any other text.
int32_t AlignmentOf(const char* text) {
    for (int32_t i = 0; i < int32_t(std::size(kAlignNames)); ++i)
        if (text && strcasecmp(text, kAlignNames[i]) == 0) return i;
    // So "CENTER" gives 2, while "middle" gives -1.
    return -1;
}

void SetAlignment(const NativeCall& call, int32_t i, R& record) {
    // A missing or null alignment keeps both the old value and its defined bit, so this property
    // cannot be cleared by assigning null.
    if (!Given(call, i)) return;
    char* text = call.NewArgText(i);
    const int32_t alignment = AlignmentOf(text);
    FreeText(text);
    // An unknown name changes nothing either, which is why the bit is defined here and not by the
    // callers.
    if (alignment < 0) return;
    record.alignment = alignment;
    record.Define(R::kAlign);
}

// Sizes and tab stops: rounded from version 8, truncated below.
int32_t WholeNumber(const NativeCall& call, int32_t i) {
    // 12.7 becomes 13 from version 8 and 12 below it.
    if (call.RunningVersion() >= kRoundingVersion) return RoundFloatToInt32(ArgNumber(call, i));
    return call.ArgInt(i, 0);
}

// Margins never go below 0.
int32_t Margin(const NativeCall& call, int32_t i) { return std::max(WholeNumber(call, i), 0); }

// Indent, leading and block indent keep negative values from version 8.
int32_t Offset(const NativeCall& call, int32_t i) {
    // -5.6 becomes -6 from version 8, while below it any negative number ends as 0.
    if (call.RunningVersion() >= kRoundingVersion) return RoundFloatToInt32(ArgNumber(call, i));
    return std::max(call.ArgInt(i, 0), 0);
}

void SetTabStops(NativeCall& call, R& record) {
    ActionObject* list = call.argv[0].IsObject() ? call.argv[0].GetObject() : nullptr;
    // A value that is not an object leaves the present tab stops alone.
    if (!list) return;
    ScriptValue lengthValue;
    call.player->script.GetMemberByText(list, "length", &lengthValue);
    const int32_t count = call.player->script.ToInt32(lengthValue);
    // The old stops go before the count is tested, so an empty array empties the list and leaves
    // the defined bit as it was.
    record.tabStops.clear();
    // The length comes from the script and may be any number, so it is tested before the loop
    // grows the vector by it.
    if (count <= 0 || !WithinArrayWalk(call, count)) return;
    const bool rounding = call.RunningVersion() >= kRoundingVersion;
    for (int32_t i = 0; i < count; ++i) {
        const ScriptValue element = ElementOf(call.player, list, i);
        const double number = call.player->script.ToNumber(element);
        record.tabStops.push_back(rounding ? RoundFloatToInt32(number) : call.player->script.ToInt32(element));
    }
    record.Define(R::kTabStops);
}

void GetTabStops(NativeCall& call, const R& record) {
    // Each read builds a new array of plain numbers, so a script that changes the array does not
    // change the format. It has to assign the array back for that.
    ActionObject* array = call.player->globals.NewArray(0);
    if (!array) return;
    for (size_t i = 0; i < record.tabStops.size(); ++i) {
        ScriptValue value;
        NewNumberValue(&value, record.tabStops[i], ScriptHeap{&call.player->collector, &call.player->outOfMemory});
        StoreElement(call.player, array, int32_t(i), value);
    }
    call.result.SetObjectPointer(array);
}

// The getter of a property: null when it is not defined.
void Get(NativeCall& call, const R& record, int32_t index) {
    // One entry per accessor, in index order. The 0 holds the place of the display, which has no
    // bit. Without it kerning and letter spacing would test the wrong bits.
    const uint32_t bits[] = {R::kFont,      R::kSize,        R::kColor,   R::kUrl,     R::kTarget,
                             R::kBold,      R::kItalic,      R::kUnderline, R::kAlign, R::kLeftMargin,
                             R::kRightMargin, R::kIndent,    R::kLeading, R::kBlockIndent, R::kTabStops,
                             R::kBullet,    0,               R::kKerning, R::kLetterSpacing};
    // Getter indexes are odd from 1, so 37 for letter spacing gives (37 - 1) / 2 = 18, the last
    // entry.
    const size_t slot = size_t(index - kTextFormatFont) / 2;
    QVX_ASSERT(slot < std::size(bits));
    // Answered before the bit test, since the display has no defined state and must not read as
    // null. The clamp keeps the index inside the name table.
    if (index == kTextFormatDisplay) {
        call.SetResultText(kDisplayNames[std::clamp(record.display, 0, 2)]);
        return;
    }
    if (!record.Has(bits[slot])) {
        call.result.SetNull();
        return;
    }
    switch (index) {
        case kTextFormatFont: call.SetResultText(record.font.c_str()); break;
        case kTextFormatSize: call.SetResultNumber(record.size); break;
        // The cast reads the stored colour as unsigned, so one with the top bit set does not come
        // out negative.
        case kTextFormatColor: call.SetResultNumber(uint32_t(record.color)); break;
        case kTextFormatUrl: call.SetResultText(record.url.c_str()); break;
        case kTextFormatTarget: call.SetResultText(record.target.c_str()); break;
        case kTextFormatBold: call.result.SetBoolean(record.bold); break;
        case kTextFormatItalic: call.result.SetBoolean(record.italic); break;
        case kTextFormatUnderline: call.result.SetBoolean(record.underline); break;
        case kTextFormatAlign: call.SetResultText(kAlignNames[std::clamp(record.alignment, 0, 3)]); break;
        case kTextFormatLeftMargin: call.SetResultNumber(record.leftMargin); break;
        case kTextFormatRightMargin: call.SetResultNumber(record.rightMargin); break;
        case kTextFormatIndent: call.SetResultNumber(record.indent); break;
        case kTextFormatLeading: call.SetResultNumber(record.leading); break;
        case kTextFormatBlockIndent: call.SetResultNumber(record.blockIndent); break;
        case kTextFormatTabStops: GetTabStops(call, record); break;
        case kTextFormatBullet: call.result.SetBoolean(record.bullet); break;
        case kTextFormatKerning: call.result.SetBoolean(record.kerning); break;
        case kTextFormatLetterSpacing: call.SetResultNumber(record.letterSpacing); break;
        default: break;
    }
}

// The setter of a property (index is its getter's): null and undefined clear it, but
// for the alignment, which they leave, and the display, which they make "block".
void Set(NativeCall& call, R& record, int32_t index) {
    if (call.argc < 1) return;
    if (index == kTextFormatDisplay) {
        // The comparison is case-sensitive, unlike the one for alignments: "Inline" gives block,
        // and so does any value that is not a string.
        const std::string text = call.argv[0].IsString() ? ArgString(call, 0) : "";
        record.display = text == "inline" ? R::kDisplayInline : text == "none" ? R::kDisplayNone : R::kDisplayBlock;
        return;
    }
    if (index == kTextFormatAlign) {
        SetAlignment(call, 0, record);
        return;
    }
    // The bit is looked up before the value is read, so that one test below can clear whichever
    // property it is. An index without a property gives 0 and the call ends.
    const uint32_t bit = [&] {
        switch (index) {
            case kTextFormatFont: return uint32_t(R::kFont);
            case kTextFormatSize: return uint32_t(R::kSize);
            case kTextFormatColor: return uint32_t(R::kColor);
            case kTextFormatUrl: return uint32_t(R::kUrl);
            case kTextFormatTarget: return uint32_t(R::kTarget);
            case kTextFormatBold: return uint32_t(R::kBold);
            case kTextFormatItalic: return uint32_t(R::kItalic);
            case kTextFormatUnderline: return uint32_t(R::kUnderline);
            case kTextFormatLeftMargin: return uint32_t(R::kLeftMargin);
            case kTextFormatRightMargin: return uint32_t(R::kRightMargin);
            case kTextFormatIndent: return uint32_t(R::kIndent);
            case kTextFormatLeading: return uint32_t(R::kLeading);
            case kTextFormatBlockIndent: return uint32_t(R::kBlockIndent);
            case kTextFormatTabStops: return uint32_t(R::kTabStops);
            case kTextFormatBullet: return uint32_t(R::kBullet);
            case kTextFormatKerning: return uint32_t(R::kKerning);
            case kTextFormatLetterSpacing: return uint32_t(R::kLetterSpacing);
            default: return 0u;
        }
    }();
    if (!bit) return;
    // Tested ahead of the conversions, which would otherwise store null as a value and define the
    // property.
    if (call.argv[0].IsNullOrUndefined()) {
        record.Clear(bit);
        return;
    }
    switch (index) {
        case kTextFormatFont: record.font = ArgString(call, 0); break;
        case kTextFormatSize: record.size = WholeNumber(call, 0); break;
        case kTextFormatColor: record.color = call.ArgInt(0, 0); break;
        case kTextFormatUrl: record.url = ArgString(call, 0); break;
        case kTextFormatTarget: record.target = ArgString(call, 0); break;
        case kTextFormatBold: record.bold = ArgTruth(call, 0); break;
        case kTextFormatItalic: record.italic = ArgTruth(call, 0); break;
        case kTextFormatUnderline: record.underline = ArgTruth(call, 0); break;
        case kTextFormatLeftMargin: record.leftMargin = Margin(call, 0); break;
        case kTextFormatRightMargin: record.rightMargin = Margin(call, 0); break;
        case kTextFormatIndent: record.indent = Offset(call, 0); break;
        case kTextFormatLeading: record.leading = Offset(call, 0); break;
        case kTextFormatBlockIndent: record.blockIndent = Offset(call, 0); break;
        // Returns past the Define below, because SetTabStops defines the bit itself and only once
        // it has filled the list.
        case kTextFormatTabStops: SetTabStops(call, record); return;
        case kTextFormatBullet: record.bullet = ArgTruth(call, 0); break;
        case kTextFormatKerning: record.kerning = ArgTruth(call, 0); break;
        case kTextFormatLetterSpacing: record.letterSpacing = ArgNumber(call, 0); break;
        default: return;
    }
    // Reached only when a value was stored, so the getter now returns it instead of null.
    record.Define(bit);
}

// The constructor's arguments in order; each is used when given and not null.
void FillFromArguments(const NativeCall& call, R& record) {
    // Ties one argument position to its bit, its conversion and the place it is stored.
    struct Slot {
        uint32_t bit;
        enum { kText, kInt, kTruth, kAlign, kNumber } type;
        // Untyped, so the type beside it must match the real member: kInt and kTruth both write an
        // int32_t, kNumber a double and kText a std::string. A wrong pairing would compile and
        // overwrite memory.
        void* field;
    };
    // The row number is the argument number, and this order is not that of the accessors: bold,
    // italic and underline come before the url. The last two rows fill letter spacing and kerning
    // in every version, although their accessors exist only from version 8.
    const Slot slots[kConstructorArgs] = {
        {R::kFont, Slot::kText, &record.font},         {R::kSize, Slot::kInt, &record.size},
        {R::kColor, Slot::kInt, &record.color},        {R::kBold, Slot::kTruth, &record.bold},
        {R::kItalic, Slot::kTruth, &record.italic},    {R::kUnderline, Slot::kTruth, &record.underline},
        {R::kUrl, Slot::kText, &record.url},           {R::kTarget, Slot::kText, &record.target},
        {R::kAlign, Slot::kAlign, nullptr},            {R::kLeftMargin, Slot::kInt, &record.leftMargin},
        {R::kRightMargin, Slot::kInt, &record.rightMargin}, {R::kIndent, Slot::kInt, &record.indent},
        {R::kLeading, Slot::kInt, &record.leading},    {R::kLetterSpacing, Slot::kNumber, &record.letterSpacing},
        {R::kKerning, Slot::kTruth, &record.kerning},
    };
    for (int32_t i = 0; i < kConstructorArgs; ++i) {
        // A skipped argument stays undefined in the record, so later ones can be given by passing
        // null before them.
        if (!Given(call, i)) continue;
        const Slot& s = slots[i];
        switch (s.type) {
            case Slot::kText: *static_cast<std::string*>(s.field) = ArgString(call, i); break;
            // Whole numbers are taken as they are here, without the setters' rounding or lower
            // limit: a size of 12.7 gives 12 in every version, and a left margin of -5 stays -5.
            case Slot::kInt: *static_cast<int32_t*>(s.field) = call.ArgInt(i, 0); break;
            case Slot::kTruth: *static_cast<int32_t*>(s.field) = ArgTruth(call, i); break;
            case Slot::kNumber: *static_cast<double*>(s.field) = ArgNumber(call, i); break;
            // Skips the Define below, because SetAlignment defines the bit only for a name it
            // knows.
            case Slot::kAlign: SetAlignment(call, i, record); continue;
        }
        record.Define(s.bit);
    }
}

// Takes ownership of the record. It passes to the object only when both the data word and the
// finalizer are set; on failure the record is freed on return.
bool AttachRecord(MoviePlayer& player, ActionObject* object, std::unique_ptr<R> record) {
    if (!object->SetNativeData(uint32_t(uintptr_t(record.get()))) || !object->SetNativeFinalizer(FreeRecord)) {
        // Clears the pointer to a record that is about to be freed, so TextFormatRecordOf gives
        // null for this object.
        object->SetNativeData(0);
        player.outOfMemory.Raise();
        return false;
    }
    record.release();
    return true;
}

void Construct(NativeCall& call) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    // A plain function call does nothing, and neither does constructing again on an object that
    // already has a record, which would otherwise be lost.
    if (!call.constructorFlag || !self || TextFormatRecordOf(self)) return;
    std::unique_ptr<R> record(new (std::nothrow) R());
    if (!record) {
        call.player->outOfMemory.Raise();
        return;
    }
    // The record is filled while the object has no link to it, so the object never shows a
    // half-filled format.
    FillFromArguments(call, *record);
    InitTextFormatObject(*call.player, self);
    AttachRecord(*call.player, self, std::move(record));
}

}  // namespace

void InitTextFormatObject(MoviePlayer& player, ActionObject* object) {
    if (!object) return;
    object->SetKind(kKind);
    // Zero-separated names, ended by an empty one.
    std::string names;
    // append stops at a name's terminator, so the zero is added back by hand.
    for (const char* n = kAccessorNames; *n; n += std::strlen(n) + 1) names.append(n).push_back('\0');
    // Below this version the two names stay undefined, and a script can use them as ordinary
    // properties.
    if (player.GetScriptVersion() >= kSpacingVersion)
        for (const char* n = kSpacingNames; *n; n += std::strlen(n) + 1) names.append(n).push_back('\0');
    names.push_back('\0');
    // The dispatcher gets the first name's getter as index 1 and its setter as 2, the next as 3
    // and 4, and so on.
    ActionObject::DefineNativeAccessor(player, object, names.c_str(), TextFormatDispatcher, kTextFormatFont);
    object->AddNativeMethodByText("getTextExtent", TextFormatDispatcher, kTextFormatGetTextExtent, 0);
}

TextFormatRecord* TextFormatRecordOf(ActionObject* object) {
    // The data word means something else for other kinds, so the kind is checked before the cast.
    // A zero word is an object whose record was never attached.
    if (!object || object->GetKind() != kKind || !object->GetNativeData()) return nullptr;
    return reinterpret_cast<R*>(uintptr_t(object->GetNativeData()));
}

bool NewTextFormatValue(NativeCall& call, const TextFormatRecord& record, ScriptValue* out) {
    MoviePlayer& player = *call.player;
    // Scripts get a record of their own, so changing the returned format does not touch the
    // caller's.
    std::unique_ptr<R> copy(new (std::nothrow) R(record));
    // No object is made without a copy, so the one test below covers both failures.
    ActionObject* object = copy ? player.globals.NewScriptObject(0) : nullptr;
    if (!object) {
        player.outOfMemory.Raise();
        return false;
    }
    // The class comes before the accessors, since it gives the object the prototype they are
    // defined on.
    player.globals.AttachNamedClassByCString(object, "TextFormat", false);
    InitTextFormatObject(player, object);
    if (!AttachRecord(player, object, std::move(copy))) return false;
    out->SetObjectPointer(object);
    return true;
}

void TextFormatDispatcher(NativeCall& call) {
    if (call.methodIndex == kTextFormatConstruct) {
        Construct(call);
        return;
    }
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    R* record = TextFormatRecordOf(self);
    // A method borrowed by some other object ends here and leaves the result as it was.
    if (!record) return;
    const int32_t index = call.methodIndex;
    if (index == kTextFormatGetTextExtent) {
        GetTextExtent(call, *record);
    } else if (index >= kTextFormatFont && index <= kTextFormatLetterSpacing + 1) {
        // Both halves are given the getter's index: 3 reads the size, and 4 sets it through Set
        // with 3. The upper bound of 38 is the letter spacing setter.
        if (index % 2) Get(call, *record, index);
        else Set(call, *record, index - 1);
    }
}

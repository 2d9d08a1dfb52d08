/*
 * Runs the built inspector on movie files and checks its exit code and printed text. The movies
 * come from the demo tool, from MovieWriter or from bytes written by hand, and go to temporary
 * files, since the tool takes a path. Helpers then pick single header values or the tag rows out
 * of the output. Two tests compare runs with different block sizes, and with the plain and the
 * compressed form, against one reference run, because neither may change what is read. The two
 * demo files are shared by the tests of one fixture, which therefore only read them.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "support/TestFont.h"
#include "movie/TagTable.h"
#include "support/ToolRun.h"

#if defined(QVX_INSPECT_PATH) && defined(QVX_MAKE_DEMO_PATH)

namespace {

// Makes the directory but not the file, and falls back to /tmp when the variable is unset or
// empty. The process id keeps concurrent runs off each other's files.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("QVX_TEST_TMP");
    std::string base = dir && *dir ? dir : "/tmp";
    std::system(("mkdir -p '" + base + "'").c_str());
    return base + "/movieentry-" + std::to_string(::getpid()) + "-" + name;
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// Runs a tool of the build with fixed arguments (the paths are our own).
ToolRun RunCaptured(const std::string& command) {
    ToolRun r;
    r.exitCode = RunTool(command, &r.out);
    return r;
}

// Asks for the header and the tag list together, so the output holds lines of key, colon and value
// as well as tag rows; Field and ReadTagRows each take their part of it.
ToolRun Inspect(const std::string& file, long blockSize) {
    return RunCaptured(std::string(QVX_INSPECT_PATH) + " --block-size " + std::to_string(blockSize) + " --header --tags '" +
                   file + "'");
}

// The value is the whole rest of the line, notes included, as in "16000 (all loaded)". An absent
// key gives a marker that no test expects, so the comparison fails visibly.
std::string Field(const std::string& out, const std::string& key) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return "<missing>";
}

// The output without its signature line, which alone tells the two forms apart.
std::string WithoutSignature(const std::string& out) {
    std::istringstream in(out);
    std::string line, rest;
    while (std::getline(in, line))
        if (line.rfind("signature: ", 0) != 0) rest += line + "\n";
    return rest;
}

class InspectTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plain = new std::string(TempPath("demo-plain.qvx"));
        packed = new std::string(TempPath("demo-packed.qvx"));
        ASSERT_EQ(RunCaptured(std::string(QVX_MAKE_DEMO_PATH) + " --frames 16000 '" + *plain + "'").exitCode, 0);
        ASSERT_EQ(RunCaptured(std::string(QVX_MAKE_DEMO_PATH) + " --frames 16000 --compressed '" + *packed + "'").exitCode, 0);
    }
    static void TearDownTestSuite() {
        std::remove(plain->c_str());
        std::remove(packed->c_str());
        delete plain;
        delete packed;
    }
    static std::string* plain;
    static std::string* packed;
};

std::string* InspectTool::plain = nullptr;
std::string* InspectTool::packed = nullptr;

}  // namespace

TEST_F(InspectTool, CompleteDemoLoadsAllFramesWhateverTheBlocksAndForm) {
    ToolRun reference = Inspect(*plain, 65536);
    ASSERT_EQ(reference.exitCode, 0);
    EXPECT_EQ(Field(reference.out, "signature"), "XVQ");
    EXPECT_EQ(Field(reference.out, "loaded"), Field(reference.out, "file-length"));
    // The count that means "the whole file is in" says so after it.
    EXPECT_EQ(Field(reference.out, "frames-loaded"), "16000 (all loaded)");
    EXPECT_EQ(Field(reference.out, "frame-count"), "16000");
    EXPECT_EQ(Field(reference.out, "status"), "0");
    EXPECT_EQ(Field(reference.out, "frame-rate"), "24");
    EXPECT_EQ(Field(reference.out, "frame-interval-ms"), "41.667");
    EXPECT_EQ(Field(reference.out, "frame-rect"), "0 11000 0 8000");

    for (const std::string* file : {plain, packed}) {
        // Blocks of 1 split every field longer than a byte, blocks of 7 put the cuts at shifting
        // places in the records, and 65536 is the reference's own size.
        for (long block : {1L, 7L, 65536L}) {
            ToolRun r = Inspect(*file, block);
            EXPECT_EQ(r.exitCode, 0);
            // This also requires the packed file's loaded count to be in unpacked bytes, as it has
            // to equal the plain file's.
            EXPECT_EQ(WithoutSignature(r.out), WithoutSignature(reference.out)) << *file << " in blocks of " << block;
        }
    }
    EXPECT_EQ(Field(Inspect(*packed, 7).out, "signature"), "CVQ");
}

// The tag rows after the header, each {code, name}; the first line of the list is the
// row that names the columns.
struct TagRows {
    std::string columns;
    std::vector<std::pair<int, std::string>> rows;
};

TagRows ReadTagRows(const std::string& out) {
    TagRows list;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Header lines have a colon and tag rows do not, so a tag name with a colon in it would be
        // dropped here.
        if (line.find(':') != std::string::npos) continue;
        if (list.columns.empty()) {
            list.columns = line;
            continue;
        }
        int offset = 0, code = 0, length = 0, end = 0;
        // %n stores how many characters were read and is not counted in the result, so 3 means
        // that all the numbers were found. The space before it skips to the name, which may itself
        // have spaces and is taken as the rest of the line.
        if (std::sscanf(line.c_str(), "%d %d %d %n", &offset, &code, &length, &end) != 3 || end == 0) {
            ADD_FAILURE() << "not a tag row: " << line;
            break;
        }
        list.rows.emplace_back(code, line.substr(size_t(end)));
    }
    return list;
}

TEST_F(InspectTool, TagListEndsWithTheEndTag) {
    ToolRun r = Inspect(*plain, 4096);
    const TagRows list = ReadTagRows(r.out);
    ASSERT_FALSE(list.rows.empty());
    int showFrames = 0;
    for (const auto& [code, name] : list.rows) showFrames += code == 1;
    EXPECT_EQ(showFrames, 16000);
    EXPECT_EQ(list.rows.back(), (std::pair<int, std::string>(0, "end")));
}

TEST(InspectToolTags, RowsNameTheirCodesUnderAHeaderRow) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000);
    w.FileAttributes(0).BackgroundColor(1, 2, 3).RectangleShape(1, Rect::Of(0, 200, 0, 200), 200, 0, 0);
    w.PlaceObject(1, 1, Matrix()).DoAction(Bytes({0})).Tag(200, {}).ShowFrame().End();
    const std::string file = TempPath("named-tags.qvx");
    ASSERT_TRUE(w.WriteFile(file));
    ToolRun r = Inspect(file, 65536);
    std::remove(file.c_str());
    EXPECT_EQ(r.exitCode, 0);
    const TagRows list = ReadTagRows(r.out);
    EXPECT_EQ(list.columns, "    offset code     length  name");
    // A code without a name shows "-".
    const std::vector<std::pair<int, std::string>> expected = {
        {69, "file attributes"}, {9, "background colour"}, {2, "shape"}, {26, "place 2"},
        {12, "do action"},       {200, "-"},               {1, "show frame"}, {0, "end"}};
    EXPECT_EQ(list.rows, expected);
}

// Every code the tag table names is printed with its name, in the order written.
TEST(InspectToolTags, EveryNamedCodeShowsItsTableName) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000);
    std::vector<std::pair<int, std::string>> expected;
    for (size_t i = 0; i < kTagNameCount; i++) {
        // An end tag in the middle would close the movie early, so it is left out here and written
        // last.
        if (kTagNames[i].code == kTagCodeEnd) continue;
        w.Tag(kTagNames[i].code, {});
        expected.emplace_back(kTagNames[i].code, kTagNames[i].name);
    }
    w.End();
    expected.emplace_back(kTagCodeEnd, "end");
    const std::string file = TempPath("every-tag.qvx");
    ASSERT_TRUE(w.WriteFile(file));
    ToolRun r = Inspect(file, 65536);
    std::remove(file.c_str());
    EXPECT_EQ(ReadTagRows(r.out).rows, expected);
}

TEST_F(InspectTool, TruncatedFileCountsItsCompleteFrames) {
    std::ifstream in(*plain, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string cut = TempPath("cut.qvx");
    {
        // The inner block closes the stream, so the bytes are written out before the tool opens
        // the file.
        std::ofstream out(cut, std::ios::binary);
        out.write(bytes.data(), long(bytes.size() / 2));
    }
    ToolRun r = Inspect(cut, 7);
    std::remove(cut.c_str());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Field(r.out, "loaded"), std::to_string(bytes.size() / 2));
    // atoi stops at the first character after the digits, so a note would go unnoticed here; the
    // last check compares the whole text to rule one out.
    int frames = std::atoi(Field(r.out, "frames-loaded").c_str());
    // Half the bytes should hold about 8000 of the 16000 frames; the margin allows for
    // definitions, which take space but add no frames.
    EXPECT_GT(frames, 7000);
    EXPECT_LT(frames, 9000);
    EXPECT_EQ(Field(r.out, "frames-loaded"), std::to_string(frames)) << "a count of frames has no note";
}

TEST(InspectToolFailures, BadMovieStillPrintsAndExitsTwo) {
    std::string bad = TempPath("bad.qvx");
    {
        std::ofstream out(bad, std::ios::binary);
        // The length is given because the string has zero bytes in it: 3 for the signature, 2
        // single bytes, 3 zeros and 10 for the words make 18. The signature differs from the
        // accepted XVQ in letter case.
        out.write("xvq\x09\x20\0\0\0rest of it", 18);
    }
    ToolRun r = Inspect(bad, 3);
    std::remove(bad.c_str());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Field(r.out, "signature"), "xvq");
    EXPECT_EQ(Field(r.out, "status"), "-1");
    EXPECT_EQ(Field(r.out, "loaded"), "0");
}

TEST(InspectToolFailures, UnreadableFileExitsOne) {
    EXPECT_EQ(Inspect(TempPath("no-such-file.qvx"), 10).exitCode, 1);
}

// Ten frames: a sprite holding a sprite, moved each frame, with frame actions, an
// unload handler and a removal at the end.
MovieWriter NestedSpritesMovie(bool compressed) {
    // leaf has three frames, each with an action of its own. middle places it at depth 1 in its
    // first frame and again at depth 2, with a name, in its second; the root places middle once.
    MovieWriter leaf(9);
    leaf.RectangleShape(1, Rect::Of(0, 200, 0, 200), 200, 0, 0);
    leaf.PlaceObject(1, 1, Matrix());
    for (int i = 0; i < 3; i++) {
        leaf.DoAction(Bytes({0x10 + i, 0}));
        leaf.ShowFrame();
    }
    leaf.End();
    MovieWriter middle(9);
    middle.DefineSprite(3, leaf);
    middle.PlaceObject(3, 1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 100, 0));
    middle.ShowFrame();
    PlaceRecord named;
    // The flags say what the record carries: 0x02 the id, 0x04 the matrix, 0x20 the name. The
    // outer record below has 0x08 for the colour transform and 0x80 for the clip actions, but no
    // name.
    named.flags = 0x02 | 0x04 | 0x20;
    named.depth = 2;
    named.id = 3;
    named.name = "inner";
    middle.Place(named);
    middle.ShowFrame();
    middle.End();
    MovieWriter w(9);
    w.SetCompressed(compressed);
    w.RectangleShape(1, Rect::Of(0, 200, 0, 200), 200, 0, 0);
    w.DefineSprite(4, middle);
    w.InitAction(4, Bytes({0x20, 0}));
    w.Export({{4, "Middle"}});
    PlaceRecord outer;
    outer.flags = 0x02 | 0x04 | 0x08 | 0x80;
    outer.depth = 5;
    outer.id = 4;
    outer.colorTransform.redMultiplier = 128;
    outer.colorTransform.UpdateFlags();
    outer.clipActions = MovieWriter::ClipActionData(9, {{0x4, 0, {0x30, 0}}, {0x2, 0, {0x31, 0}}});
    w.Place(outer);
    for (int i = 0; i < 10; i++) {
        // The first frame keeps the placement; at i = 3 the sprite moves to 120, 60. At i = 8 it
        // is moved and then removed, so the last two frames are without it.
        if (i > 0) w.MoveObject(5, Matrix::Fixed(0x10000, 0, 0, 0x10000, 40 * i, 20 * i));
        if (i == 4) w.FrameLabel("middle");
        if (i == 8) w.RemoveObject2(5);
        w.DoAction(Bytes({i, 0}));
        w.ShowFrame();
    }
    w.End();
    return w;
}

// Asks for two frames more than the movie has. Without --header there is no signature line, so the
// outputs of both forms can be compared whole.
ToolRun InspectFrames(const std::string& file, long blockSize) {
    return RunCaptured(std::string(QVX_INSPECT_PATH) + " --block-size " + std::to_string(blockSize) +
                   " --frames 12 --dict '" + file + "'");
}

TEST(InspectFrames, OutputIsTheSameForEveryBlockSizeAndForm) {
    std::string plain = TempPath("nested-plain.qvx");
    std::string packed = TempPath("nested-packed.qvx");
    ASSERT_TRUE(NestedSpritesMovie(false).WriteFile(plain));
    ASSERT_TRUE(NestedSpritesMovie(true).WriteFile(packed));
    ToolRun reference = InspectFrames(plain, 65536);
    ASSERT_EQ(reference.exitCode, 0);
    for (const std::string& file : {plain, packed})
        for (long block : {1L, 65536L}) {
            ToolRun r = InspectFrames(file, block);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, reference.out) << file << " in blocks of " << block;
        }
    std::remove(plain.c_str());
    std::remove(packed.c_str());

    const std::string& out = reference.out;
    EXPECT_NE(out.find("frame 0\n"), std::string::npos);
    EXPECT_NE(out.find("frame 9\n"), std::string::npos);
    // Nesting shows as indentation: root, the outer sprite, its sprites, their shapes.
    EXPECT_NE(out.find("\n      depth 2 id 3 kind 6 name inner "), std::string::npos) << out;
    // The line break and the exact number of spaces fix the nesting level; this level has two more
    // than the one above.
    EXPECT_NE(out.find("\n        depth 1 id 1 kind 0 name - "), std::string::npos);
    // The outer sprite was placed without a name and gets instance1. 128 is its halved red
    // multiplier, with 256 as the full value.
    EXPECT_NE(out.find("name instance1 matrix 65536 0 0 65536 0 0 cx 128 256 256 256"), std::string::npos);
    EXPECT_NE(out.find("init _root offset "), std::string::npos);
    EXPECT_NE(out.find("frame _root.instance1 offset "), std::string::npos);
    EXPECT_NE(out.find("def 4 kind 6 tag 39 bounds empty data "), std::string::npos);
    EXPECT_NE(out.find("export Middle"), std::string::npos);
    // The init actions are queued once, in the first frame only.
    size_t first = out.find("init _root");
    EXPECT_EQ(out.find("init _root", first + 1), std::string::npos);
}

// --text lists the fonts (every tag form, damaged ones marked) and the static texts
// with the characters their glyphs stand for.
TEST_F(InspectTool, TextListsFontsAndStaticTexts) {
    ToolRun demo = RunCaptured(std::string(QVX_INSPECT_PATH) + " --text '" + *plain + "'");
    ASSERT_EQ(demo.exitCode, 0);
    // The demo's counter field is in a device font: its line metrics are this computer's.
    const std::string fonts =
        "font 200 tag 48 name \"Blocks\" style regular glyphs 6 codes 0x0020..0x006f layout yes ascent 900 "
        "descent 200 leading 40\n"
        "font 210 tag 48 name \"_sans\" style regular glyphs 0 layout no\n"
        "text 201 glyphs 9 \"BOI - Boo\"\n"
        "text-field 211 flags 0x388d fonts device lines 1 area 2 118 2 26\n"
        "  line 0 chars 1 ascent ";
    // The prefix stops just before the device font's ascent and the next check resumes at the
    // quoted text, so only the numbers that depend on the computer go unchecked.
    EXPECT_EQ(demo.out.substr(0, fonts.size()), fonts);
    EXPECT_EQ(demo.out.substr(demo.out.find(" text \"", fonts.size())), " text \"0\"\n");

    FontEntry italic = MakeTestFont("Slant", false);
    italic.flags = 0x03;
    std::vector<uint8_t> damaged = MovieWriter::Font2Body(3, MakeTestFont("Broken"));
    // The index is 26: 2 bytes of id, 3 for flags, language and name length, 6 for the name
    // Broken, 2 for the glyph count, 12 for six two-byte glyph offsets, and 1 to reach the high
    // byte of the little-endian code table offset. With 0x7f there the offset is at least 0x7f00.
    damaged[2 + 3 + 6 + 2 + 12 + 1] = 0x7f;  // the code table's offset points past the tag
    MovieWriter w(8);
    w.DefineFont2(1, italic, kTagCodeFont3);
    w.DefineFont(2, MakeTestFont("Old"), kTagCodeFontInfo2);
    w.Tag(kTagCodeFont2, damaged, true);
    w.ShowFrame().End();
    std::string file = TempPath("fonts.qvx");
    ASSERT_TRUE(w.WriteFile(file));
    ToolRun r = RunCaptured(std::string(QVX_INSPECT_PATH) + " --text '" + file + "'");
    std::remove(file.c_str());
    EXPECT_EQ(r.exitCode, 0);
    // The damaged font keeps its row and its name, and the exit code stays 0.
    EXPECT_EQ(r.out,
              "font 1 tag 75 name \"Slant\" style bold-italic glyphs 6 codes 0x0020..0x006f layout no\n"
              "font 2 tag 10 name \"Old\" style regular glyphs 6 codes 0x0020..0x006f layout no\n"
              "font 3 tag 48 name \"Broken\" style regular damaged\n");
}

#endif

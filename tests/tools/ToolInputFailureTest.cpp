// Files that hold no whole movie header, or no frame, are failures: qvx-inspect and
// qvx-render exit 2 and say what is wrong with the file instead of reporting success.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH) && defined(QVX_INSPECT_PATH)

namespace {

// A one-frame movie as its receiver holds it: 8 + 9 + 4 bytes of headers (its stage
// needs 15-bit fields), then its tags.
std::vector<uint8_t> OneFrameMovie() {
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.RectangleShape(1, Rect::Of(0, 2000, 0, 2000), 200, 0, 0).PlaceObject(1, 1, Matrix()).ShowFrame().End();
    return w.FinishPlain();
}

std::vector<uint8_t> FirstBytes(size_t count) {
    std::vector<uint8_t> bytes = OneFrameMovie();
    bytes.resize(count);
    return bytes;
}

// The whole movie, its length field saying `length`.
std::vector<uint8_t> StatedLength(uint32_t length) {
    std::vector<uint8_t> bytes = OneFrameMovie();
    for (int i = 0; i < 4; i++) bytes[4 + size_t(i)] = uint8_t(length >> (8 * i));
    return bytes;
}

struct FailureCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    const char* message;  // after the file's name
    int inspectStatus = 2;
};
std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

class ToolInputFailureTest : public ::testing::TestWithParam<FailureCase> {
protected:
    std::string WriteCase() {
        dir = ToolTestFolder(std::string("tool-input-") + GetParam().name);
        const std::string path = dir + "/input.qvx";
        const std::vector<uint8_t> bytes = GetParam().file();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return std::string();
        const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && written ? path : std::string();
    }
    std::string dir;
};

TEST_P(ToolInputFailureTest, RenderExitsTwoAndWritesNoFrame) {
    const std::string file = WriteCase();
    ASSERT_FALSE(file.empty());
    std::remove((dir + "/frame-1.png").c_str());
    const ToolOutput r = RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + file + "' --frame 1 --out '" + dir + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find(std::string("qvx-render: ") + dir + "/input.qvx " + GetParam().message + "\n"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.out, "");
    struct stat st;
    EXPECT_NE(stat((dir + "/frame-1.png").c_str(), &st), 0);
}

TEST_P(ToolInputFailureTest, InspectSaysWhatIsWrong) {
    const std::string file = WriteCase();
    ASSERT_FALSE(file.empty());
    const ToolOutput r = RunToolCaptured(std::string(QVX_INSPECT_PATH) + " --header --tags '" + file + "'");
    EXPECT_EQ(r.status, GetParam().inspectStatus);
    const std::string message = std::string("qvx-inspect: ") + file + " " + GetParam().message + "\n";
    if (GetParam().inspectStatus == 2)
        EXPECT_EQ(r.errors, message);
    else
        EXPECT_EQ(r.errors, "");
    EXPECT_NE(r.out.find("\nstatus: "), std::string::npos) << "the header is still shown";
}

const FailureCase kFailureCases[] = {
    {"EmptyFile", [] { return std::vector<uint8_t>(); }, "ends within its 8-byte file header"},
    {"ShorterThanItsFileHeader", [] { return FirstBytes(7); }, "ends within its 8-byte file header"},
    {"FileHeaderOnly", [] { return FirstBytes(8); }, "ends within its movie header"},
    {"EndsWithinTheMovieHeader", [] { return FirstBytes(20); }, "ends within its movie header"},
    // A stated length of 8 to 20 leaves no room for this movie header, however long the file.
    {"StatedLengthOfTheFileHeader", [] { return StatedLength(8); }, "ends within its movie header"},
    {"StatedLengthOf16", [] { return StatedLength(16); }, "ends within its movie header"},
    {"StatedLengthOf20", [] { return StatedLength(20); }, "ends within its movie header"},
    {"StatedLengthBelowTheFileHeader", [] { return StatedLength(7); }, "is not a movie (bad file header)"},
    {"BadSignature",
     [] {
         std::vector<uint8_t> bytes = OneFrameMovie();
         bytes[0] = 'x';
         return bytes;
     },
     "is not a movie (bad file header)"},
    // The receiver reads the movie header together with the start of the first tag.
    {"EndsWithinTheStartOfTheFirstTag", [] { return FirstBytes(30); }, "is cut short or corrupt at its first tag"},
    // The receiver shows a file cut after that as far as it goes; there is no frame to
    // render.
    {"EndsBeforeItsFirstFrame", [] { return FirstBytes(40); }, "ends before its first frame", 0},
};
INSTANTIATE_TEST_SUITE_P(Tools, ToolInputFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif

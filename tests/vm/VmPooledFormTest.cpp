#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asm-lib/VmAssembler.h"
#include "asm-lib/VmDumper.h"

namespace qvx {
namespace {

// The tables before the code; each fixture fills in the entries it writes by hand. Methods
// and classes are named by label or by index.
std::string File(const std::string& ints, const std::string& uints, const std::string& doubles,
                 const std::string& strings, const std::string& namespaces, const std::string& names,
                 const std::string& code, bool labels = true) {
    auto pick = [&](const char* label, const char* index) { return std::string(labels ? label : index); };
    return "version 16 46\nints\n" + ints + "end\nuints\n" + uints + "end\ndoubles\n" + doubles + "end\nstrings\n" +
           strings + "end\nnamespaces\n" + namespaces + "end\nnssets\nend\nnames\n" + names +
           "end\nmethods\n  " + pick("main: ", "") + "method\n  " + pick("helper: ", "") +
           "method\n  method\nend\nmetadata\nend\ninstances\n  instance name=1\n  end\n  " + pick("Point: ", "") +
           "instance name=1 init=" + pick("helper", "1") + "\n  end\nend\n"
           "classes\n  class init=2\n  end\n  class init=2\n  end\nend\n"
           "scripts\n  script init=" + pick("main", "0") + "\n    trait class name=1 id=0 class=" + pick("Point", "1") +
           "\n  end\nend\nbodies\n  body method=" + pick("main", "0") + " stack=4 locals=1\n    code\n" + code +
           "    end\n  end\nend\n";
}

// Literals reuse equal entries a table already holds, add each other value once, after
// the table's own entries and in the order the code first uses them.
const std::string kPooled = File("  int 7\n", "", "", "  string \"x\"\n", "  package 1\n", "  qname 1 1\n",
                                 R"(      push.int +7
      push.int -3
      push.int -3
      push.uint +4000000000
      push.double 1.5
      push.double NaN
      push.double -2
      push.double 1.5
      push.str "x"
      push.str "hi\n"
      push.ns ns:"urn:a"
      prop.get package:"x"::x
      prop.get ::trace
      prop.get package:"x"::"hi\n"
      call.direct helper 0
      func.new helper
      class.new Point
      push.int 1
      push.double 2
      ret.void
)");

const std::string kIndexed = File("  int 7\n  int -3\n", "  uint 4000000000\n",
                                  "  double 1.5\n  double NaN\n  double -2\n",
                                  "  string \"x\"\n  string \"hi\\n\"\n  string \"urn:a\"\n  string \"\"\n"
                                  "  string \"trace\"\n",
                                  "  package 1\n  ns 3\n  package 4\n", "  qname 1 1\n  qname 3 5\n  qname 1 2\n",
                                  R"(      push.int 1
      push.int 2
      push.int 2
      push.uint 1
      push.double 1
      push.double 2
      push.double 3
      push.double 1
      push.str 1
      push.str 2
      push.ns 2
      prop.get 1
      prop.get 2
      prop.get 3
      call.direct 1 0
      func.new 1
      class.new 1
      push.int 1
      push.double 2
      ret.void
)",
                                  false);

TEST(VmPooledForm, LiteralsAndLabelsAssembleToTheHandWrittenIndexForm) {
    std::vector<uint8_t> pooled, indexed;
    std::string error;
    ASSERT_TRUE(VmAssembler::Assemble(kPooled, &pooled, &error)) << error;
    ASSERT_TRUE(VmAssembler::Assemble(kIndexed, &indexed, &error)) << error;
    EXPECT_EQ(pooled, indexed) << VmDumper::Dump(pooled.data(), pooled.size());
    // The dump stays in the index form and reads back to the same bytes.
    std::vector<uint8_t> again = VmAssembler::AssembleOrDie(VmDumper::Dump(pooled.data(), pooled.size()));
    EXPECT_EQ(again, pooled);
}

TEST(VmPooledForm, ManyLiteralsWidenTheirIndicesAndBranchesStillLand) {
    // 200 strings push the later indices past one byte; the branch over them must still
    // land on its label, whose offset depends on those widths.
    std::string pooled = "      br done\n", indexed = "      br done\n", strings;
    for (int i = 0; i < 200; ++i) {
        pooled += "      push.str \"s" + std::to_string(i) + "\"\n";
        indexed += "      push.str " + std::to_string(i + 1) + "\n";
        strings += "  string \"s" + std::to_string(i) + "\"\n";
    }
    pooled += "    done:\n      ret.void\n";
    indexed += "    done:\n      ret.void\n";
    EXPECT_EQ(VmAssembler::AssembleOrDie(File("", "", "", "", "", "", pooled)),
              VmAssembler::AssembleOrDie(File("", "", "", strings, "", "", indexed, false)));
}

// Name literals in the name fields of records: instances (name, base, interfaces), methods
// (return and parameter types), traits (name, slot type) and handlers (type, variable).
TEST(VmPooledForm, RecordNameFieldsTakeLiteralsLikeOperands) {
    struct Fields {
        std::string strings, namespaces, names, method, instance, trait, handler;
    };
    auto file = [](const Fields& f) {
        return "version 16 46\nints\nend\nuints\nend\ndoubles\nend\nstrings\n  string \"\"\n  string \"A\"\n" +
               f.strings + "end\nnamespaces\n  package 1\n" + f.namespaces + "end\nnssets\nend\nnames\n  qname 1 2\n" +
               f.names + "end\nmethods\n  " + f.method + "\n  method\n  method\nend\nmetadata\nend\ninstances\n  " +
               f.instance + "\n    " + f.trait + "\n  end\nend\nclasses\n  class init=1\n  end\nend\n"
               "scripts\n  script init=2\n  end\nend\nbodies\n  body method=2 stack=1 locals=1\n    code\n"
               "    start:\n      ret.void\n    finish:\n    end\n    " + f.handler + "\n  end\nend\n";
    };
    // The literals reuse ::A (name 1) and add the rest in order of first use.
    Fields pooled = {"", "", "", "method ret=::int params=::A,ns:\"urn:x\"::B,0",
                     "instance name=::A base=::Object ifaces=::I init=0", "trait slot name=::x type=::int",
                     "handler from=start to=finish target=start type=::Error var=::e"};
    Fields indexed = {"  string \"int\"\n  string \"urn:x\"\n  string \"B\"\n  string \"Object\"\n  string \"I\"\n"
                      "  string \"x\"\n  string \"Error\"\n  string \"e\"\n",
                      "  ns 4\n",
                      "  qname 1 3\n  qname 2 5\n  qname 1 6\n  qname 1 7\n  qname 1 8\n  qname 1 9\n  qname 1 10\n",
                      "method ret=2 params=1,3,0", "instance name=1 base=4 ifaces=5 init=0", "trait slot name=6 type=2",
                      "handler from=start to=finish target=start type=7 var=8"};
    std::vector<uint8_t> a, b;
    std::string error;
    ASSERT_TRUE(VmAssembler::Assemble(file(pooled), &a, &error)) << error;
    ASSERT_TRUE(VmAssembler::Assemble(file(indexed), &b, &error)) << error;
    EXPECT_EQ(a, b) << VmDumper::Dump(a.data(), a.size()) << "\n----\n" << VmDumper::Dump(b.data(), b.size());
    // A bad literal in a field is reported like one in the code.
    Fields bad = pooled;
    bad.method = "method ret=ns::int";
    EXPECT_FALSE(VmAssembler::Assemble(file(bad), &a, &error));
    EXPECT_NE(error.find("a namespace is KIND"), std::string::npos) << error;
}

TEST(VmPooledForm, BadLiteralsAndLabelsAreReportedWithTheirLine) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"      push.int +2147483648\n", "not a 32-bit literal"},
        {"      push.uint -1\n", "not a 32-bit literal"},
        {"      push.double 1.5x\n", "not a double"},
        {"      push.ns nosuch:\"u\"\n", "unknown namespace kind nosuch"},
        {"      prop.get ns::x\n", "a namespace is KIND"},
        {"      prop.get package:\"\"::\n", "needs its local part"},
        {"      func.new nowhere\n", "unknown label nowhere"},
        {"      class.new main\n", "unknown label main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<uint8_t> bytes;
        std::string error;
        std::string text = File("", "", "", "", "", "", c.code);
        EXPECT_FALSE(VmAssembler::Assemble(text, &bytes, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        size_t at = text.find(c.code);
        std::string line = "line " + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n')) + ":";
        EXPECT_NE(error.find(line), std::string::npos) << error;
    }
    // A literal with no table before the code has nowhere to go.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(VmAssembler::Assemble(
        "version 16 46\nbodies\n  body\n    code\n      push.str \"x\"\n      ret.void\n    end\n  end\nend\n", &bytes,
        &error));
    EXPECT_NE(error.find("table before the code"), std::string::npos) << error;
}

}  // namespace
}  // namespace qvx

/*
 * Feeds policy documents as raw bytes to PolicyFile::Parse, then checks its return value, the
 * state and the rules left in the file. The first test runs a table of whole documents, mostly to
 * tell errors that void a document from errors that cost one rule. The second looks inside the
 * kept rules: the secure attribute in a URL file, then the ports of socket files, where one text
 * is parsed by a file on port 843 and by one on port 1024 and gives different grants.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/PolicyFile.h"

namespace {

// The size goes along with the pointer, so a zero byte inside the text reaches the parser instead
// of cutting the string short; the row "zero byte ends it" depends on that.
bool ParseText(PolicyFile& file, const std::string& text) {
    return file.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Keeps the order of file.rules, so comparing the result checks the order of the rules too. Ports
// and the secure flag are lost here and need checks of their own.
std::vector<std::string> Domains(const PolicyFile& file) {
    std::vector<std::string> out;
    for (const AllowRule& rule : file.rules) out.push_back(rule.domain);
    return out;
}

// A std::string rather than a literal, so that the rows can join it to literals with +.
const std::string kRoot = "<cross-domain-policy>";
const std::string kEnd = "</cross-domain-policy>";

// Documents and what they grant: whether the root was seen (a document malformed after
// its root began still counts, with no rules) and the rules kept.
TEST(PolicyFileParse, DocumentsAndTheirRules) {
    struct Case {
        const char* name;
        std::string text;
        // What Parse must return. True with an empty domain list marks a root that began but
        // grants nothing, as in "root left open".
        bool seen;
        // A structural error also voids rules read before it: "element after the root" holds a
        // good a.com rule, yet expects none. A bad domain costs only its own rule: of the seven
        // rules in the last row, two stay.
        std::vector<std::string> domains;
    } cases[] = {
        {"one rule", kRoot + "<allow-access-from domain=\"*\"/>" + kEnd, true, {"*"}},
        {"declarations first",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE cross-domain-policy SYSTEM \"policy.dtd\">\n" + kRoot +
             "<allow-access-from domain=\"a.com\"/>\n<allow-access-from domain=\"*.b.com\"></allow-access-from>" + kEnd,
         true, {"a.com", "*.b.com"}},
        {"byte-order mark and a line break", "\xEF\xBB\xBF\r\n" + kRoot + "<allow-access-from domain=\"a.com\"/>" + kEnd,
         true, {"a.com"}},
        {"text before the root", "hello" + kRoot + "<allow-access-from domain=\"a.com\"/>" + kEnd, false, {}},
        {"mark then text", "\xEF\xBB\xBF x" + kRoot + kEnd, false, {}},
        {"another root", "<policy><allow-access-from domain=\"*\"/></policy>", false, {}},
        {"names count case", "<Cross-Domain-Policy><allow-access-from domain=\"*\"/></Cross-Domain-Policy>", false, {}},
        {"attribute names ignore case", kRoot + "<allow-access-from DOMAIN=\"a.com\"/>" + kEnd, true, {"a.com"}},
        {"nested rules", kRoot + "<allow-access-from domain=\"a.com\"><allow-access-from domain=\"b.com\"/></allow-access-from>" + kEnd,
         true, {}},
        {"element after the root", kRoot + "<allow-access-from domain=\"a.com\"/>" + kEnd + "<x/>", true, {}},
        {"rule after an empty root", "<cross-domain-policy/><allow-access-from domain=\"*\"/>", true, {}},
        {"empty root", "<cross-domain-policy/>", true, {}},
        {"second root", kRoot + "<allow-access-from domain=\"a.com\"/>" + kRoot + kEnd + kEnd, true, {}},
        {"other elements skipped with their content",
         kRoot + "<site-control permitted=\"all\"/><other>text<inner a=\"1\">more</inner><![CDATA[raw]]></other>" +
             "<allow-access-from domain=\"a.com\"/>" + kEnd,
         true, {"a.com"}},
        {"skipped element closed by another name", kRoot + "<other></wrong><allow-access-from domain=\"a.com\"/>" + kEnd,
         true, {}},
        {"stray rule end", kRoot + "<allow-access-from domain=\"a.com\"/></allow-access-from>" + kEnd, true, {}},
        {"stray end tag", kRoot + "<allow-access-from domain=\"a.com\"/></other>" + kEnd, true, {}},
        {"root left open", kRoot + "<allow-access-from domain=\"a.com\"/>", true, {}},
        {"rule left open", kRoot + "<allow-access-from domain=\"a.com\">", true, {}},
        {"root closed inside a rule", kRoot + "<allow-access-from domain=\"a.com\">" + kEnd, true, {}},
        {"text inside the root", kRoot + "words<allow-access-from domain=\"a.com\"/>" + kEnd, true, {}},
        {"character data inside the root", kRoot + "<![CDATA[x]]><allow-access-from domain=\"a.com\"/>" + kEnd, true, {}},
        {"declaration after the root", kRoot + "<?xml version=\"1.0\"?><allow-access-from domain=\"a.com\"/>" + kEnd,
         true, {}},
        {"unterminated attribute", kRoot + "<allow-access-from domain=\"a.com/>" + kEnd, true, {}},
        {"nothing", "", false, {}},
        {"zero byte ends it", kRoot + "<allow-access-from domain=\"a.com\"/>" + kEnd + std::string(1, '\0') + "<junk",
         true, {"a.com"}},
        {"rules of bad domains dropped",
         kRoot + "<allow-access-from domain=\"a..com\"/><allow-access-from domain=\"*.b.com\"/>" +
             "<allow-access-from domain=\"10.1.2.3\"/><allow-access-from domain=\"*.*\"/><allow-access-from/>" +
             "<allow-access-from domain=\"a_b.com\"/><allow-access-from domain=\"*x.com\"/>" + kEnd,
         true, {"*.b.com", "10.1.2.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built as a URL file, so rules without to-ports are kept; a socket file would drop them.
        // A new object per row keeps the rules of one document out of the next.
        PolicyFile file("http://example.com/crossdomain.xml", false);
        EXPECT_EQ(ParseText(file, c.text), c.seen);
        // Holds for rows where Parse returns false as well, so after Parse the state alone does
        // not tell whether the text was a policy.
        EXPECT_EQ(file.state, PolicyFile::kLoaded);
        EXPECT_EQ(Domains(file), c.domains);
    }
}

TEST(PolicyFileParse, SecureAttributeAndPortsOfSocketFiles) {
    PolicyFile web("http://example.com/crossdomain.xml", false);
    ASSERT_TRUE(ParseText(web, kRoot + "<allow-access-from domain=\"a.com\" secure=\"FALSE\"/>" +
                                   "<allow-access-from domain=\"b.com\" secure=\"true\"/><allow-access-from domain=\"c.com\"/>" +
                                   kEnd));
    // Ends the test on a wrong count, because the lines below index rules[0] to rules[2].
    ASSERT_EQ(web.rules.size(), 3u);
    // The value ignores case: "FALSE" opens the rule to plain requesters, while "true" and a
    // missing attribute both leave it closed to them.
    EXPECT_TRUE(web.rules[0].allowInsecure);
    EXPECT_FALSE(web.rules[1].allowInsecure);
    EXPECT_FALSE(web.rules[2].allowInsecure);

    // A socket file's rules need their ports; one served on a user port grants none below
    // 1024.
    const std::string rules = kRoot + "<allow-access-from domain=\"*\" to-ports=\"80,1000-2000\"/>" +
                              "<allow-access-from domain=\"a.com\"/><allow-access-from domain=\"b.com\" to-ports=\"x\"/>" +
                              "<allow-access-from domain=\"c.com\" to-ports=\"80\"/>" + kEnd;
    PolicyFile system("xmlsocket://example.com:843", true);
    ASSERT_TRUE(ParseText(system, rules));
    // Two of the four rules stay: a.com has no to-ports, and the "x" of b.com is no port list.
    EXPECT_EQ(Domains(system), (std::vector<std::string>{"*", "c.com"}));
    EXPECT_TRUE(system.Allows("z.com", false, 80));
    EXPECT_TRUE(system.Allows("z.com", false, 1500));
    // 1024 is the lowest user port, so this file sits right on the boundary.
    PolicyFile user("xmlsocket://example.com:1024", true);
    ASSERT_TRUE(ParseText(user, rules));
    ASSERT_EQ(Domains(user), (std::vector<std::string>{"*", "c.com"}));
    // Rule 1 is c.com with the port list "80". The list is valid, so the rule stays, but 80 lies
    // below 1024 and is taken out, which leaves a rule that grants no port.
    EXPECT_TRUE(user.rules[1].ports.empty());
    // Of "80,1000-2000" this file keeps 1024 to 2000. 1023 and 2001 lie just outside; 1024 and
    // 2000 are the ends that still pass.
    struct Port {
        int32_t port;
        bool allowed;
    } ports[] = {{80, false}, {1000, false}, {1023, false}, {1024, true}, {2000, true}, {2001, false}};
    for (const Port& p : ports) EXPECT_EQ(user.Allows("z.com", false, p.port), p.allowed) << p.port;
    // c.com matches both rules by domain, "*" and its own, but neither has port 80 left.
    EXPECT_FALSE(user.Allows("c.com", false, 80));
}

}  // namespace

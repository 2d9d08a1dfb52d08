#pragma once
#include <string>

namespace qvx::test {

// The path of a file of the source tree, from its path below the tree's top
// ("tests/vm/corpus"). The build names the top, so fixtures are found however the
// compiler spelled a test's own file name (a compiler cache makes it relative).
std::string SourceTreePath(const std::string& relative);

}  // namespace qvx::test

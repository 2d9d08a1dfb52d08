/*
 * Prefixes the relative path with QVX_SOURCE_DIR and a slash, unchecked.
 */
#include "support/SourceTree.h"

namespace qvx::test {

std::string SourceTreePath(const std::string& relative) { return std::string(QVX_SOURCE_DIR) + "/" + relative; }

}  // namespace qvx::test

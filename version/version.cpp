#include "version/version.h"

#include "commit.h"

namespace krl {

std::string VersionText(const std::string& name) {
  return name + " (Krellwright release kit) " KRL_VERSION ", commit " KRL_COMMIT "\n";
}

}  // namespace krl

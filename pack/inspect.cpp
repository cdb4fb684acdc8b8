// Placeholder until the engine's reader and decoder are in the tree.
#include "pack/inspect.h"

#include "pack/archivewriter.h"

int ListPayload(const std::string&) { throw PackError{"list is not available yet", 2}; }
int TestPayload(const std::string&) { throw PackError{"test is not available yet", 2}; }
int VerifyPayload(const std::string&, const std::string&) {
    throw PackError{"verify is not available yet", 2};
}

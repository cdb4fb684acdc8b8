// The product configuration record and the run state of the main sequence: one instance of
// each, filled by LoadInstallConfig and by the main sequence before every pass.
#include "installer/config.h"

InstallConfig Config = {};
std::uint16_t CurrentPass = 0;

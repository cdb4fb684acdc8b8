// The full-screen installer's engine front end: the action line and the two bars of the status
// panel, and the message box for every message of a pass.
#pragma once

#include "payload/frontend.h"

const EngineFrontEnd& ScreenFrontEnd();

#pragma once

// The application object of the platform the engine runs on.
#include "ember/platform/ios/Application.h"

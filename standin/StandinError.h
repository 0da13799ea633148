#pragma once

// The stand-in's failures are those of every Tessaro.App server.
#include "AppError.h"

using StandinError = AppError;

#include "config/DlgConfig.h"

#include "config/Configuration.h"

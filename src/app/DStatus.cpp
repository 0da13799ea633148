#include "app/DStatus.h"

#include "app/GruppePasst.h"

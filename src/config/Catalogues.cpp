#include "config/Catalogues.h"

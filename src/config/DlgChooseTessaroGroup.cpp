#include "config/DlgChooseTessaroGroup.h"

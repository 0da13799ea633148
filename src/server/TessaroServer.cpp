#include "server/TessaroServer.h"

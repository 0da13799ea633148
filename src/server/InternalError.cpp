#include "server/GroupAccess.h"

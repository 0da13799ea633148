#include "config/HierarchyTools.h"

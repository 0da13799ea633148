#include "app/CopyingPass.h"

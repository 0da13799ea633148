#pragma once

#include "FaultPlan.h"

class Store;

// Serves the store as Tessaro.App on the session bus until the bus goes
// away. Answers the exit code: 1 when the bus cannot be reached or the
// name has another owner. The fault plan is for tests; the default
// stages none.
int serve(Store &store, const FaultPlan &faults = {});

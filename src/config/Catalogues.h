#pragma once

// Builds Gruppenkatalog and Hierarchiekatalog on the first call that
// succeeds; later calls do nothing. A call that fails leaves both empty and
// the next call tries again.
void BaueKataloge();

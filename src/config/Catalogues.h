#pragma once

// Builds Gruppenkatalog and Hierarchiekatalog once per run, on the first
// call; later calls do nothing, also after a first call that failed.
void BaueKataloge();

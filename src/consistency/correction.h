#pragma once
// The genotype correction loop over the whole pedigree.
void postmarkerdata();

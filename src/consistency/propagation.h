#pragma once
// The allele-set propagation of one individual, in the pieces that the
// correction loop runs apart: making room in the allele sets, which changes
// the rows' lengths, and the propagation at one marker, which touches only
// that marker's genotypes and sets.

#include "model/globals.h"

// Room in the allele sets for the propagation from `x` at `marker`: x and
// its parents cover x's markers when they do not cover `marker` yet, and the
// parents get sets of their own, into which codes may arrive.
void makeallelesetroom(individ& x, unsigned int marker);

// The same room for every marker of x at once: the lengths that
// makeallelesetroom gives when called for the markers 0, 1, ... of x in turn.
void makeallelesetroom(individ& x);

// The propagation from `x` at `marker` with the room made: decides the
// phases, inserts the codes into the parents' sets, and clears a genotype
// that no phase explains. True when it cleared it; the message is the
// caller's.
bool propagatecodes(individ& x, const threadblock& tb, unsigned int marker, bool lenient);

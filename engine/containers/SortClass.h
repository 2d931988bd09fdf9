// SortClass: sorts ValueList in place with an exchange sort that steps back after each
// exchange, and reports in SortedIndexList, for each sorted position, the value's position
// before the sort. Equal values are never exchanged, so the sort is stable; the permutation
// is that of this exact procedure.
#pragma once

#include "containers/ListClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

enum kvxSortModeConstants : Long {
  SORTMODE_UP = 1,    // ascending
  SORTMODE_DOWN = 2,  // descending; any value but this one sorts ascending
};

class SortClass : public Object {
  KVX_OBJECT(SortClass)

 public:
  AutoRef<ListClass> ValueList;
  AutoRef<ListClass> SortedIndexList;
  kvxSortModeConstants SortMode = SORTMODE_DOWN;

  // Values are ordered as Variants: an object in the list raises error 13 when it is
  // compared, leaving both lists as far as the sort had got.
  void Sort();
};

}  // namespace kvx

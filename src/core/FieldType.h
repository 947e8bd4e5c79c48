#pragma once

// Kinds of dataset fields (same list as the dataset class keeps).
enum class TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftLargeint, ftBoolean, ftFloat,
    ftBCD, // NUMERIC/DECIMAL (money and quantities), kept exact
    ftDate, ftTime, ftDateTime, ftMemo, ftBlob
};

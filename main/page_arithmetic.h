#pragma once

// Four cards to a page: the first record of the page that holds record `number`,
// 4·⌊number / 4⌋ + 1, or number − 3 when number is a multiple of 4. An empty table's
// count, 0, gives −3; the page's clamp then brings it up to 1.
int FirstRecordOfPage(int number);

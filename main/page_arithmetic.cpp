/*
 * Gives 5 for each of the records 5 to 8.
 */
#include "page_arithmetic.h"

int FirstRecordOfPage(int number)
{
    return number % 4 != 0 ? 4 * (number / 4) + 1 : number - 3;
}

#include "store_error.h"

StoreError::StoreError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}

#pragma once
// An owned ICU converter that writes "?" for what its charset cannot hold. For the text layer's and
// the encodings' .cpp files only (it brings in ICU's header).

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>

namespace kestrano {

struct IcuConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using IcuConverter = std::unique_ptr<UConverter, IcuConverterCloser>;

// ICU's own substitute callback writes nothing for a default-ignorable code point (U+200B, U+FE0F,
// U+FEFF, ...) that the charset lacks, so such a character would vanish from the text. Here every
// character the charset cannot hold becomes the substitution character, as Windows' conversion does.
inline void substitute_every_character(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                                       UChar32, UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close or clone: nothing to write
  *error = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, error);
}

// Null when ICU does not know the name.
inline IcuConverter open_icu_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  IcuConverter c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(c.get(), "?", 1, &status);
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c.get(), substitute_every_character, nullptr, nullptr, nullptr, &status);
  return c;
}

}  // namespace kestrano

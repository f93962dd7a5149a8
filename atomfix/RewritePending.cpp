// RewritePending.cpp: placeholders so the program links until the rewrite
// files land; they replace this file, which is then deleted. Both report
// E_NOTIMPL, so a rewrite run ends with a failure status instead of output.
#include "MovieFile.h"

HRESULT MovieFile::PrepareForPsp() { return E_NOTIMPL; }

HRESULT MovieFile::Flush(const char*) { return E_NOTIMPL; }

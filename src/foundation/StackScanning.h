#pragma once
// QVX_NO_ASAN marks the functions that read raw stack and heap words on purpose (the
// conservative scans, the stack clearing): the redzones between locals are among them.
#define QVX_NO_ASAN __attribute__((no_sanitize_address))

#pragma once
// Native 300, the markup token reader: (text, receiving object, ignore-white) runs the
// 8-bit markup tokenizer over the text and stores each token under its index as a plain
// object {type, value, empty, attrs}; attrs holds the tag's attributes as strings. The
// result is the final status: 0 at the end of the text, else the negative XML status.
// Any other argument count, or a second argument that is not an object, does nothing.

struct NativeCall;

constexpr unsigned kNativeMarkupTokens = 300;

void MarkupTokenDispatcher(NativeCall& call);

// What kind of word stands at the editor cursor, for context-dependent completion.
#pragma once

#include <QtGlobal>

enum class StyleCat : quint8;

enum class CompletionKind : quint8 {
    None = 0,
    Command = 1,
    Style = 2,
    Group = 3,
    Variable = 4,
    Compute = 5,
    Fix = 6,
    File = 7,
    Extra = 8
};

struct CompletionTarget
{
    CompletionKind kind = CompletionKind::None;
    StyleCat category = static_cast<StyleCat>(19); // StyleCat::None
    int start = -1;  // first column of the word, -1 when there is none
    int length = 0;  // up to the end of the word's last piece on this line
};

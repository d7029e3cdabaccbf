// Time-averaged block files of the engine: one small table per output timestep.
// Three layouts are read: whitespace blocks under a block line (timestep, row count,
// further values) with numbered rows, whitespace blocks under "# Timestep: N"
// comments, and YAML blocks keyed by timestep. Headless.
#pragma once

#include "plotdata/plotdata.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <vector>

enum class AveFileKind {
    Generic = 0,
    AveTime = 1,
    AveHisto = 2,
    AveCorrelate = 3,
    AveCorrelateLong = 4,
    AveChunk = 5,
};

struct PlotDataBlock {
    std::int64_t timestep = 0;
    std::vector<double> header; // block-line values after timestep and row count
    PlotData data;
};

struct PlotBlockData {
    AveFileKind kind = AveFileKind::Generic;
    QString fixId;           // from the file's title line; empty when none
    QStringList headerNames; // one per PlotDataBlock::header value
    std::vector<PlotDataBlock> blocks;
};

// Reads a block file: YAML blocks for the suffixes yaml/yml or a text with a keywords
// line (returned unchecked), otherwise whitespace blocks, which must all have rows
// numbered 1, 2, 3, ... (except for time-correlated long files). On failure an empty
// result and *error (when not null) is set if it was still empty. The file is read
// line by line, never held whole; a leading byte-order mark is skipped. Once `cancel`
// is set, reading stops with cancelledText(path).
PlotBlockData loadPlotBlockData(const QString &path, QString *error,
                                const std::atomic_bool *cancel = nullptr);
// The same on the bytes of a file already read; the path only gives the suffix.
PlotBlockData decodePlotBlockData(const QString &path, QByteArrayView bytes, QString *error);
// Whitespace block files, the kind of file included. A numbered row out of sequence
// fails the whole read with "not block-structured data".
PlotBlockData parseAveBlocks(const QString &text, QString *error);
PlotBlockData parseAveBlocksBytes(QByteArrayView text, QString *error);
// YAML block files: "N:" lines open blocks, "- [...]" lines are their rows, each row
// led by its 1-based row number.
PlotBlockData parseAveBlocksYaml(const QString &text, QString *error);
PlotBlockData parseAveBlocksYamlBytes(QByteArrayView text, QString *error);
// True when parseAveBlocks finds blocks that pass the check of loadPlotBlockData.
bool looksLikeAveBlocks(const QString &text);
QString aveFileKindName(AveFileKind kind);
// The fix ID in a title such as "# Time-averaged data for fix avg"; empty when none.
QString detectFixId(const QString &title);

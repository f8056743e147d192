#pragma once
// The relief model as the design file stores it: one zlib stream holding qvArtDoc::save's block.

#include <cstdint>
#include <string>

class qvArtDoc;

// The version the model block starts with; any other version is refused whole.
constexpr std::int32_t kModelBlockVersion = 2;

// The compressed block of the model. False, block untouched, when a write or the compressor's
// finish failed: the caller must not treat the design as saved then.
bool saveModelBlock(const qvArtDoc& model, std::string& block);
// Reads a block made by saveModelBlock. False when any part of it could not be read, when data
// follows the components it names, or when the stream's checksum fails; the model
// then holds whatever qvArtDoc::load installed, and the caller must tell the user and must not
// mark the design as saved.
// A block that inflates past `limit` bytes is refused the same way.
bool loadModelBlock(qvArtDoc& model, const std::string& block, std::uint64_t limit = ~std::uint64_t(0));

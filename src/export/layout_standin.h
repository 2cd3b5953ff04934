// Until the card readers say where a card's parts lie: a text card's text,
// a damaged card's reason, and "some picture" for the rest.
#pragma once

#include <cstdint>

#include "stackleaf.h"

enum class ObjectKind : uint8_t { None, Unknown, MgcBitmap, Embedded, Linked, Static };
enum class PictureKind : uint8_t { None, MonoBitmap, Dib, Bitmap16, Metafile, Clipboard };

typedef struct tagPictureInfo {
    ObjectKind Object;
    PictureKind Kind;
    uint32_t Width, Height;
    uint64_t DataOffset;
    uint32_t DataLength;
    int16_t MappingMode;
    int16_t XExt, YExt;
    uint32_t ClipboardFormat;
    uint64_t NativeOffset;
    uint32_t NativeLength;
    uint64_t LinkOffset;
    uint32_t LinkLength;
    int32_t Left, Top, Right, Bottom;
    char ClassName[40];
    uint64_t TextLenOffset;
} PictureInfoType;

constexpr BYTE CardText = 0;
constexpr BYTE CardPicture = 1;
constexpr BYTE CardDamaged = 2;

enum class CardDamage : uint8_t { None, IntoIndex, PastEnd };

typedef struct tagCardLayout {
    BYTE Type;
    CardDamage Damage;
    PictureInfoType Picture;
    uint64_t TextOffset;
    uint32_t TextLength;
} CardLayoutType;

CardLayoutType cardLayout(DeckType* D, DWORD CO);

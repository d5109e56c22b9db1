/*
 * Generates the sequence enumeration from one macro list, so that an identifier and its number
 * both come from a single entry. EnumName and SequenceNamesFromName convert between a value and
 * its spelling, which ties together the number in a scene file, the key in a data source and the
 * identifier in code. A new sequence goes at the end of the list, and kSequenceNamesCount rises by
 * one with it. Respelling an entry leaves its number alone but changes its key, so data sources
 * that use the old spelling no longer match.
 */
#pragma once

#include <optional>
#include <string_view>

// The sequence identifiers. Every sequence exists twice, as a removal member ("Remove...") and an
// installation member ("Install...", one spelled "Intall..."); the LockTarget members belong to
// neither direction. A member's name is also its key in a sequence data source. The values are
// the members' positions in this list: scene files store them as numbers.
#define FIXLANE_SEQUENCE_NAMES(X)      \
    X(InstallBaseCover)                \
    X(RemoveBaseCover)                 \
    X(RemoveBattery)                   \
    X(RemoveHardDrive)                 \
    X(RemoveHeatSink)                  \
    X(RemoveWirelessCard)              \
    X(RemoveAudioDB)                   \
    X(RemoveDisplay)                   \
    X(RemovememoryModules)             \
    X(RemoveRightFan)                  \
    X(RemoveLeftFan)                   \
    X(InstallLeftFan)                  \
    X(RemoveMotherboard)               \
    X(RemoveKeyBoard)                  \
    X(RemoveSpeaker)                   \
    X(RemovePowerAdapter)              \
    X(RemovePalamRest)                 \
    X(RemoveRearIOCover)               \
    X(RemoveSSD)                       \
    X(RemoveComputerBase)              \
    X(RemoveSubwoofer)                 \
    X(RemoveIOBoard)                   \
    X(LockTargetPreParation)           \
    X(RemoveFrontBezel)                \
    X(RemoveFrontPanel)                \
    X(LockTarget)                      \
    X(RemovePSU)                       \
    X(InstallHardDrive)                \
    X(InstallHeatSink)                 \
    X(InstallMemoryModules)            \
    X(InstallSSD)                      \
    X(RemoveSDCardReader)              \
    X(InstallSDCardReader)             \
    X(InstallWirelessCard)             \
    X(InstallPSU)                      \
    X(InstallSpeaker)                  \
    X(InstallFrontBezel)               \
    X(InstallFrontPanel)               \
    X(LockTargetOpen)                  \
    X(LockTargetOpen2)                 \
    X(RemoveHardDriveCage)             \
    X(InstallHardDriveCage)            \
    X(RemoveCoolingShroud)             \
    X(InstallCoolingShroud)            \
    X(RemoveExpansionCard)             \
    X(InstallExpansionCard)            \
    X(RemoveCoinCellBattery)           \
    X(InstallCoinCellBattery)          \
    X(RemoveIntrusionSwitch)           \
    X(InstallIntrusionSwitch)          \
    X(RemoveOpticalDrive)              \
    X(InstallOpticalDrive)             \
    X(RemoveProcessor)                 \
    X(InstallProcessor)                \
    X(RemovePowerSwitch)               \
    X(InstallPowerSwitch)              \
    X(InstallMotherBoard)              \
    X(RemoveHardDrive2point5)          \
    X(InstallHardDrive2point5)         \
    X(RemoveHardDrive3point5)          \
    X(InstallHardDrive3point5)         \
    X(InstallBattery)                  \
    X(RemoveOfflengthtBattery)         \
    X(InstallOfflengthBattery)         \
    X(RemoveOfflengthSSD)              \
    X(InstallOfflengthSSD)             \
    X(InstallRightFan)                 \
    X(RemoveLeftFan02)                 \
    X(InstallLeftFan02)                \
    X(RemoveOptionBattery)             \
    X(InstallOptionBattery)            \
    X(RemovePowerAdaptorPort)          \
    X(InstallPowerAdaptorPort)         \
    X(RemovePowerButton)               \
    X(InstallPowerButton)              \
    X(InstallDisplay)                  \
    X(RemoveDisConnectBattery)         \
    X(InstallDisConnectBattery)        \
    X(RemoveSSDOption)                 \
    X(InstallSSDOption)                \
    X(InstallKeyBoard)                 \
    X(RemovePBWithFingerPrint)         \
    X(IntallPBWithFingerPrint)         \
    X(RemoveSystemBoard2)              \
    X(InstallSystemBoard2)             \
    X(InstallPalamRest)                \
    X(InstallAudioDB)                  \
    X(InstallRearIOCover)              \
    X(RemoveAntenaCover)               \
    X(InstallAntenaCover)              \
    X(RemoveAntentaModule)             \
    X(InstallAntenaModule)             \
    X(RemoveDisplayHinge)              \
    X(InstallDisplayHinge)             \
    X(InstallComputerBase)             \
    X(InstallIOBoard)                  \
    X(InstallSubwoofer)                \
    X(InstallPowerAdapter)             \
    X(RemoveTouchpad)                  \
    X(InstallTouchpad)                 \
    X(RemoveMacrokey)                  \
    X(InstallMacrokey)                 \
    X(RemoveHarddriveAssemply25)       \
    X(InstallHarddriveAssemply25)      \
    X(RemoveIOExpansionCard)           \
    X(InstallIOExpansionCard)          \
    X(RemoveOptionHardDrive)           \
    X(InstallOptionHardDrive)          \
    X(RemoveGraphicsCard)              \
    X(InstallGraphicsCard)             \
    X(RemoveFanAssemnbly)              \
    X(InstallFanAssembly)              \
    X(RemoveFan)                       \
    X(InstallFan)                      \
    X(RemoveNetworkDaughterCard)       \
    X(InstallNetworkDaughterCard)      \
    X(RemoveRiser01)                   \
    X(InstallRiser01)                  \
    X(RemoveID_SD_Module)              \
    X(InstallID_SD_Module)             \
    X(RemoveID_SDCard)                 \
    X(InstallID_SDCard)                \
    X(RemoveHD_BackPlane)              \
    X(InstallHD_BackPlane)             \
    X(RemovePCLECardHolder)            \
    X(InstallPCLECardHolder)           \
    X(RemoveCardRetentsionBracket)     \
    X(InstallCardRetentionBracket)     \
    X(RemoveControlPanel)              \
    X(InstallControlPanel)             \
    X(RemoveExpansionCardRiser01)      \
    X(InstallExpansionCardRiser01)     \
    X(RemoveExpansionCardRiser02)      \
    X(InstallExpansionCardRiser02)     \
    X(RemoveExpansionCardRiser03)      \
    X(InstallExpansionCardRiser03)     \
    X(RemoveOptionExpansioncardRiser)  \
    X(InstallOptionExpansioncardRiser) \
    X(RemoveRiser02)                   \
    X(InstallRiser02)                  \
    X(RemoveRiser03)                   \
    X(InstallRiser03)                  \
    X(RemoveIOPanel)                   \
    X(InstallIOPanel)                  \
    X(RemoveWWAN)                      \
    X(InstallWWAN)                     \
    X(RemoveSmartCard)                 \
    X(InstallSmartCard)                \
    X(RemoveSimTray)                   \
    X(InstallSimTray)                  \
    X(RemoveDisplayHingeCover)         \
    X(InstallDisplayHingeCover)        \
    X(RemoveDisplayBezel)              \
    X(InstallDisplyBezel)              \
    X(RemoveDisplayPanel)              \
    X(InstallDisplayPanel)             \
    X(RemoveCameraMicroPhone)          \
    X(InstallCameraMicroPhone)         \
    X(RemoveEDPCable)                  \
    X(InstallEDPCable)                 \
    X(RemoveHinges)                    \
    X(InstallHinges)                   \
    X(RemoveDisplayBackcover)          \
    X(InstallDisplayBackcover)         \
    X(RemoveOptionHeatSink)            \
    X(InstallOptionHeatSink)           \
    X(RemoveSSDFrame)                  \
    X(InstallSSDFrame)                 \
    X(RemoveLED_DB)                    \
    X(InstallLED_DB)                   \
    X(RemoveFrontCamera)               \
    X(InstallFrontCamera)              \
    X(RemoveBackCamera)                \
    X(InstallBackCamera)               \
    X(RemoveUSH_Board)                 \
    X(InstallUSH_Board)                \
    X(RemoveDocking_Board)             \
    X(InstallDocking_Board)            \
    X(RemoveFingerPrint)               \
    X(InstallFingerPrint)              \
    X(RemoveSystemBoardWithHeatsink)   \
    X(InstallSystemBoardWithHeatsink)

// The two directions of a sequence can't be derived from each other by arithmetic or by swapping
// the prefix. RemoveBattery is 2 while InstallBattery is 61, InstallBaseCover (0) comes before
// RemoveBaseCover (1), and RemoveMotherboard pairs with InstallMotherBoard, spelled with another
// capital. The fixed underlying type int means that a stored number outside the list can still be
// cast to this type without undefined behaviour; such a value has no member, and EnumName answers
// it with an empty name.
enum class SequenceNames : int {
// Turns one list entry into one enumerator: X(RemoveBattery) becomes "RemoveBattery,", and C++
// accepts the comma left after the last one. No value is written, so each member is one more than
// the entry before it. The helper is undefined again straight after its use, which keeps it out of
// the files that include this header and leaves the name free for the list in SequenceSteps.h.
#define FIXLANE_ENUM_MEMBER(name) name,
    // The order of expansion fixes the numbers: InstallBaseCover is 0, RemoveBaseCover 1,
    // RemoveBattery 2, and so on to InstallSystemBoardWithHeatsink at 181. An entry inserted after
    // RemoveBattery would take 3 and push RemoveHardDrive to 4, so a scene file that holds 3 would
    // silently select the new sequence. Removing an entry shifts the later ones down in the same
    // way, so an entry that is no longer wanted has to keep its place. A name listed twice does
    // not compile.
    FIXLANE_SEQUENCE_NAMES(FIXLANE_ENUM_MEMBER)
#undef FIXLANE_ENUM_MEMBER
};

// A number of its own, not derived from the list, so it has to be changed together with it. The
// 182 entries take the values 0 to 181 without gaps, which makes the count itself the first number
// outside the enumeration: a number n names a member exactly when 0 <= n and n <
// kSequenceNamesCount. A loop over that range visits each member once.
inline constexpr int kSequenceNamesCount = 182;

// The member's name ("RemoveBattery"); empty for a value outside the enumeration.
std::string_view EnumName(SequenceNames value);
// The member of that name, or none.
std::optional<SequenceNames> SequenceNamesFromName(std::string_view name);

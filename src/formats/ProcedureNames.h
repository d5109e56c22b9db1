/*
 * Defines the procedures as one macro list, from which the enumeration below and the table of
 * names behind EnumName are both generated. Position in the list decides the number and the
 * spelling decides the name, so the two cannot drift apart. Module data files store the numbers,
 * so a new entry belongs at the end: inserting one earlier shifts every later value and makes
 * existing files select other procedures.
 */
#pragma once

#include <optional>
#include <string_view>

// The procedure identifiers, numbered by their position in this list (the module data file's
// procedureId).
#define FIXLANE_PROCEDURE_NAMES(X)     \
    X(RemoveHardDrive)                 \
    X(RemoveHeatSink)                  \
    X(RemoveMotherBoard)               \
    X(RemoveAudioDB)                   \
    X(RemoveKeyBoard)                  \
    X(RemovepalmRest)                  \
    X(RemoveDisplay)                   \
    X(RemoveSubWoofer)                 \
    X(RemoveSSD)                       \
    X(RemoveMemoryModule)              \
    X(Preparation)                     \
    X(RemoveSpeaker)                   \
    X(RemovePSU)                       \
    X(RemoveSDCardReader)              \
    X(RemoveWirelessCard)              \
    X(ExpansionCard)                   \
    X(CoinCellBattery)                 \
    X(IntrusionSwitch)                 \
    X(OpticalDrive)                    \
    X(PowerSwitch)                     \
    X(Processor)                       \
    X(SystemFan)                       \
    X(TwoPointFiveHardDrive)           \
    X(Battery)                         \
    X(LeftFan)                         \
    X(RightFan)                        \
    X(PowerAdapterPort)                \
    X(PowerButton)                     \
    X(powerButtonWithFingerPrint)      \
    X(AntenaCover)                     \
    X(AntenaModule)                    \
    X(CoolingShroud)                   \
    X(FrontBezel)                      \
    X(ExtensionCard)                   \
    X(ComputerBase)                    \
    X(IOBoard)                         \
    X(MacroKey)                        \
    X(RearIOCover)                     \
    X(Subwoofer)                       \
    X(TouchPad)                        \
    X(GraphicsCard)                    \
    X(CableRetentionBracket)           \
    X(Controlpanel)                    \
    X(CoolingFanAssembly)              \
    X(ExpansionCard_Riser1)            \
    X(ExpansionCard_Riser2)            \
    X(ExpansionCard_Riser3)            \
    X(HardDriveBackplane)              \
    X(IntegratedStorageControllerCard) \
    X(InternalDualSDModule)            \
    X(InternalSDCard)                  \
    X(NetworkDaughterCard)             \
    X(PCIeCardHolder)                  \
    X(Riser01)                         \
    X(Riser02)                         \
    X(Riser03)                         \
    X(WWAN)                            \
    X(HeatsinkAssemblywithFan)         \
    X(SmardCard)                       \
    X(DisplayHingeCover)               \
    X(DisplayPanel)                    \
    X(CameraWithMicroPhone)            \
    X(Hinges)                          \
    X(DisplayBackCover)                \
    X(DisplayAssembly)                 \
    X(SSDFrame)                        \
    X(LEDBoard)

// Values start at 0 and rise by one: RemoveHardDrive is 0, RemoveHeatSink is 1, and LEDBoard, the
// last, is 66. Since 0 is a real procedure, a record whose procedureId is missing, and so reads as
// 0, looks the same as one that names RemoveHardDrive.
enum class ProcedureNames : int {
#define FIXLANE_ENUM_MEMBER(name) name,
    // Expands each entry to its bare name and a comma; C++ allows the comma left after the last
    // one.
    FIXLANE_PROCEDURE_NAMES(FIXLANE_ENUM_MEMBER)
#undef FIXLANE_ENUM_MEMBER
};

// Must be raised by hand with each added entry, as it sizes the name table. Too small a count
// stops the build; too large a count compiles but leaves empty names at the end.
inline constexpr int kProcedureNamesCount = 67;

// The member's name ("RemoveMotherBoard"); empty for a value outside the enumeration.
std::string_view EnumName(ProcedureNames value);

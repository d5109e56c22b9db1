/*
 * Translates the sequence ids stored in module data files into the enumeration members for
 * removing and installing a part. The id is not stored in the table: it is the row's position plus
 * one, and the numbers at the row ends are only comments. Rows must therefore keep their places,
 * and a new id goes at the end with the array size raised to match. Too many rows fail to compile,
 * while too few leave trailing pairs that hold the member of value 0 twice. SequenceForId does the
 * lookup and can also run at compile time.
 */
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "formats/SequenceNames.h"

// The module data file's sequence ids 1 to 89 and the removal and installation members each one
// stands for (the app and the content packer both read this table, so both name sequences alike).
// Some ids share a pair (10, 20 and 25; 5 and 28; 65 and 66).
inline constexpr std::array<std::pair<SequenceNames, SequenceNames>, 89> kSequenceIds{{

    {SequenceNames::RemoveBaseCover, SequenceNames::InstallBaseCover},                                // 1
    {SequenceNames::RemoveFrontBezel, SequenceNames::InstallFrontBezel},                              // 2
    {SequenceNames::RemoveHardDrive, SequenceNames::InstallHardDrive},                                // 3
    {SequenceNames::RemoveHeatSink, SequenceNames::InstallHeatSink},                                  // 4
    {SequenceNames::RemoveSSD, SequenceNames::InstallSSD},                                            // 5
    {SequenceNames::RemovememoryModules, SequenceNames::InstallMemoryModules},                        // 6
    {SequenceNames::RemoveSDCardReader, SequenceNames::InstallSDCardReader},                          // 7
    {SequenceNames::RemovePSU, SequenceNames::InstallPSU},                                            // 8
    {SequenceNames::RemoveSpeaker, SequenceNames::InstallSpeaker},                                    // 9
    {SequenceNames::RemoveLeftFan, SequenceNames::InstallLeftFan},                                    // 10
    {SequenceNames::RemoveExpansionCard, SequenceNames::InstallExpansionCard},                        // 11
    {SequenceNames::RemoveIntrusionSwitch, SequenceNames::InstallIntrusionSwitch},                    // 12
    {SequenceNames::RemoveHardDrive2point5, SequenceNames::InstallHardDrive2point5},                  // 13
    {SequenceNames::RemoveHardDrive3point5, SequenceNames::InstallHardDrive3point5},                  // 14
    {SequenceNames::RemoveProcessor, SequenceNames::InstallProcessor},                                // 15
    {SequenceNames::RemovePowerSwitch, SequenceNames::InstallPowerSwitch},                            // 16
    {SequenceNames::RemoveCoinCellBattery, SequenceNames::InstallCoinCellBattery},                    // 17
    {SequenceNames::RemoveMotherboard, SequenceNames::InstallMotherBoard},                            // 18
    {SequenceNames::RemoveOpticalDrive, SequenceNames::InstallOpticalDrive},                          // 19
    {SequenceNames::RemoveLeftFan, SequenceNames::InstallLeftFan},                                    // 20
    {SequenceNames::RemoveWirelessCard, SequenceNames::InstallWirelessCard},                          // 21
    {SequenceNames::RemoveFrontPanel, SequenceNames::InstallFrontPanel},                              // 22
    {SequenceNames::RemoveDisConnectBattery, SequenceNames::InstallDisConnectBattery},                // 23
    {SequenceNames::RemoveRightFan, SequenceNames::InstallRightFan},                                  // 24
    {SequenceNames::RemoveLeftFan, SequenceNames::InstallLeftFan},                                    // 25
    {SequenceNames::RemoveOfflengthtBattery, SequenceNames::InstallOfflengthBattery},                 // 26
    {SequenceNames::RemoveBattery, SequenceNames::InstallBattery},                                    // 27
    {SequenceNames::RemoveSSD, SequenceNames::InstallSSD},                                            // 28
    {SequenceNames::RemoveOfflengthSSD, SequenceNames::InstallOfflengthSSD},                          // 29
    {SequenceNames::RemoveKeyBoard, SequenceNames::InstallKeyBoard},                                  // 30
    {SequenceNames::RemoveDisplay, SequenceNames::InstallDisplay},                                    // 31
    {SequenceNames::RemovePowerAdaptorPort, SequenceNames::InstallPowerAdaptorPort},                  // 32
    {SequenceNames::RemovePowerButton, SequenceNames::InstallPowerButton},                            // 33
    {SequenceNames::RemoveAudioDB, SequenceNames::InstallAudioDB},                                    // 34
    {SequenceNames::RemovePBWithFingerPrint, SequenceNames::IntallPBWithFingerPrint},                 // 35
    {SequenceNames::RemoveGraphicsCard, SequenceNames::InstallGraphicsCard},                          // 36
    {SequenceNames::RemoveIOExpansionCard, SequenceNames::InstallIOExpansionCard},                    // 37
    {SequenceNames::RemovePalamRest, SequenceNames::InstallPalamRest},                                // 38
    {SequenceNames::RemoveAntenaCover, SequenceNames::InstallAntenaCover},                            // 39
    {SequenceNames::RemoveAntentaModule, SequenceNames::InstallAntenaModule},                         // 40
    {SequenceNames::RemoveHardDriveCage, SequenceNames::InstallHardDriveCage},                        // 41
    {SequenceNames::RemoveCoolingShroud, SequenceNames::InstallCoolingShroud},                        // 42
    {SequenceNames::RemoveRearIOCover, SequenceNames::InstallRearIOCover},                            // 43
    {SequenceNames::RemoveComputerBase, SequenceNames::InstallComputerBase},                          // 44
    {SequenceNames::RemoveIOBoard, SequenceNames::InstallIOBoard},                                    // 45
    {SequenceNames::RemoveSubwoofer, SequenceNames::InstallSubwoofer},                                // 46
    {SequenceNames::RemoveTouchpad, SequenceNames::InstallTouchpad},                                  // 47
    {SequenceNames::RemoveMacrokey, SequenceNames::InstallMacrokey},                                  // 48
    {SequenceNames::RemoveHarddriveAssemply25, SequenceNames::InstallHarddriveAssemply25},            // 49
    {SequenceNames::RemoveFan, SequenceNames::InstallFan},                                            // 50
    {SequenceNames::RemoveFanAssemnbly, SequenceNames::InstallFanAssembly},                           // 51
    {SequenceNames::RemoveNetworkDaughterCard, SequenceNames::InstallNetworkDaughterCard},            // 52
    {SequenceNames::RemoveRiser01, SequenceNames::InstallRiser01},                                    // 53
    {SequenceNames::RemoveID_SD_Module, SequenceNames::InstallID_SD_Module},                          // 54
    {SequenceNames::RemoveID_SDCard, SequenceNames::InstallID_SDCard},                                // 55
    {SequenceNames::RemoveHD_BackPlane, SequenceNames::InstallHD_BackPlane},                          // 56
    {SequenceNames::RemovePCLECardHolder, SequenceNames::InstallPCLECardHolder},                      // 57
    {SequenceNames::RemoveCardRetentsionBracket, SequenceNames::InstallCardRetentionBracket},         // 58
    {SequenceNames::RemoveControlPanel, SequenceNames::InstallControlPanel},                          // 59
    {SequenceNames::RemoveExpansionCardRiser01, SequenceNames::InstallExpansionCardRiser01},          // 60
    {SequenceNames::RemoveExpansionCardRiser02, SequenceNames::InstallExpansionCardRiser02},          // 61
    {SequenceNames::RemoveExpansionCardRiser03, SequenceNames::InstallExpansionCardRiser03},          // 62
    {SequenceNames::RemoveRiser02, SequenceNames::InstallRiser02},                                    // 63
    {SequenceNames::RemoveRiser03, SequenceNames::InstallRiser03},                                    // 64
    {SequenceNames::RemoveIOPanel, SequenceNames::InstallIOPanel},                                    // 65
    {SequenceNames::RemoveIOPanel, SequenceNames::InstallIOPanel},                                    // 66
    {SequenceNames::RemoveWWAN, SequenceNames::InstallWWAN},                                          // 67
    {SequenceNames::RemoveSmartCard, SequenceNames::InstallSmartCard},                                // 68
    {SequenceNames::RemoveSimTray, SequenceNames::InstallSimTray},                                    // 69
    {SequenceNames::RemoveDisplayHingeCover, SequenceNames::InstallDisplayHingeCover},                // 70
    {SequenceNames::RemoveDisplayBezel, SequenceNames::InstallDisplyBezel},                           // 71
    {SequenceNames::RemoveDisplayPanel, SequenceNames::InstallDisplayPanel},                          // 72
    {SequenceNames::RemoveCameraMicroPhone, SequenceNames::InstallCameraMicroPhone},                  // 73
    {SequenceNames::RemoveEDPCable, SequenceNames::InstallEDPCable},                                  // 74
    {SequenceNames::RemoveHinges, SequenceNames::InstallHinges},                                      // 75
    {SequenceNames::RemoveDisplayBackcover, SequenceNames::InstallDisplayBackcover},                  // 76
    {SequenceNames::RemoveOptionBattery, SequenceNames::InstallOptionBattery},                        // 77
    {SequenceNames::RemoveSSDOption, SequenceNames::InstallSSDOption},                                // 78
    {SequenceNames::RemoveOptionHeatSink, SequenceNames::InstallOptionHeatSink},                      // 79
    {SequenceNames::RemoveSSDFrame, SequenceNames::InstallSSDFrame},                                  // 80
    {SequenceNames::RemoveLED_DB, SequenceNames::InstallLED_DB},                                      // 81
    {SequenceNames::RemoveFrontCamera, SequenceNames::InstallFrontCamera},                            // 82
    {SequenceNames::RemoveBackCamera, SequenceNames::InstallBackCamera},                              // 83
    {SequenceNames::RemoveUSH_Board, SequenceNames::InstallUSH_Board},                                // 84
    {SequenceNames::RemoveDocking_Board, SequenceNames::InstallDocking_Board},                        // 85
    {SequenceNames::RemoveFingerPrint, SequenceNames::InstallFingerPrint},                            // 86
    {SequenceNames::RemoveSystemBoardWithHeatsink, SequenceNames::InstallSystemBoardWithHeatsink},    // 87
    {SequenceNames::RemoveOptionExpansioncardRiser, SequenceNames::InstallOptionExpansioncardRiser},  // 88
    {SequenceNames::RemoveOptionHardDrive, SequenceNames::InstallOptionHardDrive},                    // 89
}};

// The removal (isInstall false) or installation member for a sequence id; LockTarget for ids
// outside 1 to 89.
constexpr SequenceNames SequenceForId(int sequenceId, bool isInstall) {
    // Checked before the subtraction below, because id 0 would otherwise turn into a huge unsigned
    // index. Ids 0 and 90 both take this branch, while 1 and 89 pass. A record whose sequenceId is
    // missing reads as 0 and so ends here too. No row of the table contains LockTarget, so getting
    // it back means the id was out of range, and a caller can test for that. The size is cast to
    // int so that both sides of the comparison are signed; the limit follows the table when it
    // grows.
    if (sequenceId < 1 || sequenceId > static_cast<int>(kSequenceIds.size()))
        return SequenceNames::LockTarget;
    // Ids count from 1 and rows from 0, hence the subtraction: id 18 reads row 17, the pair
    // RemoveMotherboard and InstallMotherBoard. The lookup works in one direction only. Ids 10, 20
    // and 25 all give the left fan pair, so a member cannot always be traced back to the id it
    // came from; code that needs the id later has to keep it.
    const auto& pair = kSequenceIds[static_cast<std::size_t>(sequenceId - 1)];
    // The first half of a pair is the removal and the second the installation, so swapping them in
    // a row would reverse that sequence's direction. For id 51, false gives RemoveFanAssemnbly and
    // true gives InstallFanAssembly. As this row shows, the two names can differ in more than
    // their prefix, so one cannot be built from the other by replacing text; the pair in the table
    // is what links them.
    return isInstall ? pair.second : pair.first;
}

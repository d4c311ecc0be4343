/*
 * Holds the fixed list of controls whose font is set, and builds the list for the font box.
 * fontTargets returns one vector, built on the first call, of window and control-name pairs. The
 * last three entries carry nullptr and stand for the options dialog, the encoder dialog and the
 * about box themselves. everySecondFont thins a list of installed fonts by index.
 */
#include "settings/fonts.h"

namespace tarvo {

const std::vector<FontTarget>& fontTargets() {
    using W = InterfaceWindow;
    // A function-local static is built once, and the reference returned stays valid for the
    // program's life. The same name can appear under different windows, such as Frame1 under both
    // Options and About, or cmdOpen under Main and Encoder. A control is therefore picked out by
    // window and name together.
    static const std::vector<FontTarget> targets = {
        {W::Main, "cmdReset"},
        {W::Main, "cmdOpen"},
        {W::Main, "cmdPlay"},
        {W::Main, "cmdSave"},
        {W::Main, "cmdOptions"},
        {W::Main, "cmdRecord"},
        {W::Main, "cmdPause"},
        {W::Main, "cmdStop"},
        {W::Main, "xpfrmMessage"},
        {W::Options, "cmdMidi"},
        {W::Options, "cmdClose"},
        {W::Options, "freOption"},
        {W::Options, "Optstart"},
        {W::Options, "cmdReg"},
        {W::Options, "Frame1"},
        {W::Options, "optWave"},
        {W::Options, "optEnc"},
        {W::Options, "Frame2"},
        {W::Options, "Frame3"},
        {W::Options, "Frame4"},
        {W::Options, "Frame5"},
        {W::Options, "optRecordImmediate"},
        {W::Options, "optRecordProgrammed"},
        {W::Options, "frmInfo"},
        {W::Options, "Frame6"},
        {W::Options, "frmTimes"},
        {W::Options, "cmdStartTime"},
        {W::Options, "cmdStopTime"},
        {W::Options, "frmManualAuto"},
        {W::Options, "OptManual"},
        {W::Options, "Optauto"},
        {W::Options, "cmdFileName"},
        {W::Options, "xpFrame3"},
        {W::Options, "Label2"},
        {W::Options, "Label4"},
        {W::Options, "cmdCheck"},
        {W::Options, "Label5"},
        {W::Options, "cmdUpdate"},
        {W::Options, "xpWTab"},
        {W::Options, "chkVerdana"},
        {W::About, "cmdAbout"},
        {W::About, "cmDver"},
        {W::About, "cmdThank"},
        {W::About, "cmdOK"},
        {W::About, "Frame1"},
        {W::About, "Frame2"},
        {W::About, "Frame3"},
        {W::Encoder, "cmdOpen"},
        {W::Encoder, "cmdEncode"},
        {W::Encoder, "cmdExit"},
        {W::Encoder, "frmAPE"},
        {W::Encoder, "lblPL"},
        {W::Encoder, "lblPross"},
        {W::Options, nullptr},
        {W::Encoder, nullptr},
        {W::About, nullptr},
    };
    return targets;
}

std::vector<std::string> everySecondFont(const std::vector<std::string>& installed) {
    std::vector<std::string> out;
    // Takes indices 0, 2, 4 and so on: five names give three, one name gives one, and an empty
    // list gives none.
    for (std::size_t i = 0; i < installed.size(); i += 2) out.push_back(installed[i]);
    return out;
}

}  // namespace tarvo

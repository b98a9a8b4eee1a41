// The editor's help texts: the quick start, the walk-through and one topic per
// window, dialog and menu, each row the tip of one item. The keys and labels
// are the titles and labels that the windows use, compared exactly.
#include "upgrades/editor/help.h"

namespace korv3 {

// The numbered steps behind two readers: help_open() copies each string into the label of a text
// row of the Help window, and write_editor_guide() prints them under "Quick start". The guide adds
// the numbers itself, counting from 1, so the strings carry none; the eight entries here come out
// as "1. Where the editor is: ..." to "8. Every field, ...". Moving an entry renumbers the guide
// and moves the row in the window, with nothing else to change.
const std::vector<std::string>& editor_quick_start() {
    // Built on the first call and kept until the program ends. One entry is a run of adjacent
    // literals that the language joins with nothing between them, so the space at the end of a
    // piece is needed: "the " followed by "game " gives "the game ". The comma is what ends an
    // entry; without it two steps would merge into one with no compile error. An entry holds no
    // line break, because the guide writes number, text and one LF as a single list item.
    // Backslashes in paths are doubled for C++, so "mods\\<the name>" is read as mods\<the name>.
    static const std::vector<std::string> texts = {
        "Where the editor is: on MODS pick a campaign at the left, then MISSIONS, a mission and PLAY; the "
        "game "
        "starts again inside that campaign, in the mission. There the pause menu's EDIT MISSION, or "
        "Shift+F12, "
        "opens the editor, and PLAY MISSION or the same key goes back to playing. A campaign played from "
        "MODS "
        "(PLAY) has the same switch in every mission; nothing started from the main menu has the editor.",
        "The menu is on the left; point at a row and click (or press Space). The view is a free camera: fly "
        "it "
        "with the movement keys.",
        "EDIT AI NETS: pick a net; its nodes and links are drawn in the world. Clicking a node picks it, and "
        "picking a second one links the first to it. Move Node, Delete Node, Node Params and Add veh to node "
        "work "
        "on the first picked node.",
        "EDIT VEHICLES: pick a vehicle, change its pages, then Apply (the running mission takes it at once) "
        "and "
        "Save (it is written for the next start).",
        "Saving: the editor only saves as. The first save (Save Changes in the net menu, the vehicle "
        "editor's "
        "Save, Add veh to node, New Weapon, Teleport's OK) asks for a name and makes a copy of the campaign "
        "under "
        "it, a mod of your own, mods\\<the name>. That save and every later one go into the copy, and each "
        "says "
        "where. The opened campaign, the game's own files and an imported mod are never changed; a copy of "
        "your "
        "own opened in the editor is saved into itself without asking.",
        "Leaving: EXIT GAME EDIT (or Shift+F12, or PLAY MISSION on the pause menu) closes the editor and the "
        "mission is played as it now is; the same key or EDIT MISSION opens it again. QUIT on the pause menu "
        "goes "
        "back to MODS with the copy chosen at the left when a save made one. There PLAY plays it, MISSIONS "
        "plays "
        "or edits one of its missions at once, INFO says what it changes (and there EXPORT packs it into a "
        "zip to "
        "give away), and DELETE CAMPAIGN removes it with its pilots and saved games.",
        "Undoing: the file a save replaced in the copy stays beside it as <file>.bak (only the one before "
        "that "
        "save); putting the .bak back undoes that save. DELETE on MODS removes the whole copy, and the "
        "campaign "
        "it was made from is as it was.",
        "Every field, button and row has a tip: hold the mouse over it. The full guide is "
        "docs/editor-guide.md.",
    };
    // A reference to the static list, so a caller can loop over it without copying the strings. It
    // is const because the window and the guide share the one copy. help_open() takes copies for
    // its form, so rebuilding or clearing that form leaves this list as it was.
    return texts;
}

// The longer steps of the guide's section "From a campaign to your own changed copy".
// write_editor_guide() sets its counter back to 1 before this list, so the twelve entries are
// numbered 1 to 12 apart from the quick start's. help_open() does not read this list: a step that
// the player must see inside the editor belongs in editor_quick_start(), and one changed here
// changes the guide but not the Help window.
const std::vector<std::string>& editor_walkthrough() {
    // The strings go into the Markdown guide as they are, without editor_guide_cell(), since they
    // are list items and not table cells. That is why backquotes may mark a program's name here.
    // The order is the order of work, from choosing a campaign to undoing a save, and later steps
    // lean on earlier ones: the steps for vehicles, weapons and salvage speak of "the copy", which
    // the fourth step, on naming it, explains. A new step that mentions the copy reads best after
    // that one.
    static const std::vector<std::string> texts = {
        "Choosing what to start from: MODS lists the campaigns at the left (the game's own first, then each "
        "campaign a mod brought, then each copy you made), with the mods ticked for it at the right mounted "
        "with "
        "it. Someone else's work is brought in with IMPORT (a zip, a mod's installer, or a file inside its "
        "folder "
        "or inside a game folder an installer was run over). The line says how many warnings its files gave; "
        "INFO lists them in three groups, worst first (what stops part of the mod working, what works here "
        "but "
        "may crash the old game, harmless slips), and writes the same to mod-reports\\<the mod's folder>.txt "
        "in "
        "the settings folder. Missions, mech variants and animations made in other tools need no editor: a "
        "mod "
        "holding them as the game's own files, or as `korv3ax`'s JSON files beside them, loads unchanged "
        "(docs/modding.md, its section on readable files read directly). A mech loadout (.k3c) picked with "
        "IMPORT goes to the mech lab's Ctrl+I.",
        "Opening a mission: with the campaign chosen, MISSIONS lists its missions and PLAY starts the one "
        "picked; "
        "the game starts again inside the campaign, in the mission, with a substitute pilot. EDIT MISSION on "
        "the "
        "pause menu (or Shift+F12) opens the editor.",
        "Changing the AI's paths: EDIT AI NETS, pick a net (net_01 is usually the main one). Pick a node and "
        "move "
        "it (Move Node, then press the mouse, drag, let go), link nodes (pick one, then the next), delete "
        "what is "
        "not wanted, set a node's speed or wait (Node Params); then Save Changes.",
        "Naming the copy: the first save asks for a name (offered: \"<campaign>, my edit\") and makes "
        "mods\\<the name>, a copy of the campaign that holds only the changed files (a mission's archive "
        "whole, "
        "such as qbd\\c1\\readerm1.qbd) and names the campaign it was saved from (base= in its mod.txt). A "
        "name "
        "already taken is refused, never written over; Cancel saves nothing; later saves go into the copy "
        "without asking. A mod folder made by hand is treated as any other: copied, never written.",
        "Adding a vehicle: pick a node, Add veh to node, choose its type and side, OK. It is made at once "
        "and "
        "written into the mission's vehicle list (aiv.qrd) in the copy.",
        "Changing a vehicle's AI: EDIT VEHICLES, pick it, set its pages (when it wakes, how far it follows, "
        "how "
        "it attacks and retreats, what valve it sets), Apply to try it in the running mission, Save to store "
        "it.",
        "Adding a weapon: EDIT WEAPONS, pick the weapon to copy, set its name and numbers, OK. It is written "
        "into "
        "the copy (mod.txt and qbd\\reader.qbd), is part of that campaign, and the mech lab offers it from "
        "the "
        "next start.",
        "Setting a mission's salvage: MISSION SETTINGS, type how many times in 100 a kill's salvage is "
        "offered in "
        "the open mission (empty for none of its own), OK. It is written into the copy (mod.txt) and counts "
        "from "
        "the next start.",
        "Trying it: EXIT GAME EDIT puts you in the mission at once. Or quit to MODS with the copy chosen: "
        "MISSIONS, a mission, PLAY plays that mission at once with a substitute pilot, when it ends the list "
        "plays the others, and BACK leaves; PLAY plays the campaign as a player would: its pilot screen "
        "lists the "
        "copy's own pilots and your main-game pilots, and picking one of the latter copies it in (the main "
        "game's pilot is never changed).",
        "Go on: choose the copy, MISSIONS, a mission, PLAY, then EDIT MISSION. Its saves go into the copy "
        "itself.",
        "Giving it away: EXPORT packs the copy into one zip that IMPORT takes. A copy of a mod's campaign "
        "needs "
        "that mod on the other machine too, where it is an imported mod that the other player's editor "
        "copies "
        "and never writes.",
        "Undoing: every save keeps the file it replaced as <file>.bak, to be put back to undo that save. "
        "DELETE "
        "on MODS removes a copy whole, with its pilots and saved games; RESET, on the game's own campaign, "
        "clears "
        "its ticks and its pilots there. Neither touches the game's files or the main-game pilots.",
    };
    // Like the quick start, the list is made once and handed out by const reference. An edit to
    // the text reaches docs/editor-guide.md only when the program is run again with
    // --editor-guide, as the note at the head of the generated guide says.
    return texts;
}

namespace {

// The guide's row lists, one per topic.
std::vector<HelpRow> main_menu_rows() {
    // Tips for the rows of the editor's main menu. editor_menu_tip() takes the text of the pointed
    // row, skips its leading spaces and looks it up under the key "main menu", so a row drawn as "
    // EDIT VEHICLES" finds "EDIT VEHICLES". Spaces at the end are not skipped, and case counts:
    // "HELP" here and "Help" in the net menu are different labels. The menu's title is looked up
    // like the other rows, so it has a tip too. A menu text changed without its label here shows
    // no tip, as the lookup then gives null.
    return {
        {"PICK A COMMAND", "", "The menu's title. Point at a row and click, or press Space."},
        {"EDIT AI NETS", "",
         "Edit the AI's paths: pick a net, then move, link, add and delete its nodes. Opens the net editor's "
         "menu."},
        {"EDIT VEHICLES", "",
         "The Mech AI window: pick one of the mission's vehicles and change its AI settings."},
        {"EDIT WEAPONS", "",
         "New Weapon: a weapon copied from one the game knows, its name and numbers set, written into your "
         "copy "
         "of the campaign (in a mission opened from MODS, MISSIONS only). Empty in the original game; ours."},
        {"HELP", "", "This quick start, in a window. Ours: the original had none."},
        {"MISSION SETTINGS", "",
         "Settings of the mission that is open, written into your copy of the campaign (in a mission opened "
         "from "
         "MODS, MISSIONS only). For now one: how often a kill's salvage is offered in this mission. Ours."},
        {"TELEPORT", "",
         "Move your mech to a place: the mission's nav points, the world's saved places, or one you type in. "
         "The "
         "developers' own tool, which the original never let you reach; ours."},
        {"EXIT GAME EDIT", "",
         "Close the editor: the view goes back to your mech and the mission goes on in play. Shift+F12 does "
         "the "
         "same, and opens the editor again; so does the pause menu's switch (EDIT MISSION, PLAY MISSION). "
         "Quitting the mission from the pause menu goes back to the MODS screen, your copy chosen when a "
         "save "
         "made one."},
    };
}

// Rows of the topic with the key "Teleport". Labels need to be unlike one another only inside a
// topic, because find_row() compares the key before it looks at the rows: "x", "OK" and "Cancel"
// stand in several topics with different tips. Within one topic the first row with the label wins,
// so a second "x" added here would be printed in the guide but never shown as a tip.
std::vector<HelpRow> teleport_rows() {
    // The label is the whole text that the window gives the item, brackets and full stop included:
    // under "Teleport" the item "yaw (deg.)" finds its tip, while "yaw", the label that the
    // vehicle dialogs use, finds none. The empty second string makes the guide print the label
    // itself. It has to be "" and not null, because the guide reads its first character to choose
    // between the two names.
    return {
        {"place", "",
         "Pick a place to fill the numbers, or type a new name and leave the box to add one at the numbers "
         "below."},
        {"x", "", "Where to go: east-west, in metres."},
        {"y", "", "Height."},
        {"z", "", "North-south."},
        {"yaw (deg.)", "", "Which way to face, in degrees (-360 to 360)."},
        {"OK", "",
         "Go there, and save the places into your copy of the campaign (the first save asks its name)."},
        {"Cancel", "", "Close it; stay where you are."},
        {"Delete", "", "Take the picked place off the list (asked first); saved with OK."},
    };
}

// Rows of the box that asks for the copy's name, under the key "Save as a new campaign". "Save" is
// also a label in the "Mech AI" topic, where it means writing the vehicles; the window's title
// decides which of the two tips comes up. A change to the box's title therefore needs the same
// change to the key in editor_help_topics(), or its three items lose their tips.
std::vector<HelpRow> save_as_rows() {
    // The quotation marks in the first tip are escaped for C++ only, and the player sees plain
    // ones. The names quoted there, "<campaign>, my edit" and then "..., my edit 2", repeat in
    // words what the box offers; nothing ties the text to the code that makes the name, so the two
    // are kept in step by hand. The same holds for the walk-through's step on naming the copy,
    // which quotes the first of them.
    return {
        {"Name", "",
         "The copy's name on MODS and its folder under mods. Offered: \"<campaign>, my edit\", then \"..., "
         "my "
         "edit 2\". A name whose folder exists is refused and another offered."},
        {"Save", "", "Make the copy and save into it."},
        {"Cancel", "", "Close the box: nothing is saved, and the next save asks again."},
    };
}

// Rows of the net editor's menu. editor_menu_tip() uses the key "net menu" whenever the open menu
// is not the main one, so the rows of a further menu would be looked up here as well, and would
// show no tip until their labels were added. With no menu open, or with the pointed row below 0 or
// past the menu's last row, it returns null before it reaches this list.
std::vector<HelpRow> net_menu_rows() {
    // Some of these labels are near the keys of other topics without being tied to them. "Delete
    // Node" is a row here and also the title of the window that asks first: as a menu row it is
    // found by ("net menu", "Delete Node"), while the window's button is found by ("Delete Node",
    // "OK"). Renaming the menu row touches the first pair only. "Node Params" opens a window whose
    // key is "Node Parameters", so the shorter name would not work as that topic's key.
    return {
        {"Pick CMD or Point", "", "The menu's title: pick a row, or click a node in the world."},
        {"GOTO Net", "", "Fly the view to the net's first node."},
        {"Change Net Params", "",
         "The original's net window: Open shows a second net file beside this one, to compare."},
        {"Node Params", "",
         "The first picked node's settings: place, speed, waits, flags, name, gate. Empty in the original; "
         "ours."},
        {"Add veh to node", "",
         "Make a vehicle at the first picked node, on this net, and write it into the mission's vehicle list "
         "in "
         "your copy of the campaign. Did nothing in the original; ours."},
        {"Move Node", "",
         "Move the first picked node: then press the mouse, drag it where it should go, let go."},
        {"Delete Node", "", "Delete the picked node, or the picked line, after asking."},
        {"Delete Net", "", "Empty in the original game: it does nothing."},
        {"Save Changes", "",
         "Write the net into the mission's archive in your copy of the campaign (the first save asks the "
         "copy's "
         "name; one .bak kept of the file replaced). The line under the menu says where."},
        {"Tree View", "", "A window listing the world's objects by area. It only shows."},
        {"Help", "", "The quick start, in a window. Ours."},
        {"Exit Net Editor", "", "Close the net editor and its windows; back to the editor's menu."},
    };
}

// Rows of the node's settings, under the key "Node Parameters". editor_tip() tries the whole
// window title first and then the part before the first ':' or "##". A title such as "Node
// Parameters: 3" has no topic of its own, is cut at position 15 and still ends here, so a title
// may carry a changing part after a colon as long as the part before it stays equal to the key.
std::vector<HelpRow> node_parameter_rows() {
    // Several labels hold commas or brackets, as in "can leave, first" and "placed (x y z given)";
    // they are compared as one string, so these marks count. Many tips also name the word that the
    // net file uses (wait_interval, canleave, arrangenodes), which lets a modder match the window
    // to the file. Keep those spellings as the file has them, even where the label beside them is
    // written differently.
    return {
        {"placed (x y z given)", "",
         "Whether the node has a place of its own (unticked: an edge node, which only adds settings to other "
         "nodes' links)."},
        {"x", "", "Its place east-west, in the world's units (metres)."},
        {"y", "", "Its height. The game puts the node on the ground under it when the mission loads."},
        {"z", "", "Its place north-south."},
        {"speed", "", "How fast a vehicle goes along the links out of this node (the file's speed)."},
        {"wait interval", "", "The interval of the wait at this node (the file's wait_interval)."},
        {"wait time", "", "How long a vehicle waits at this node (the file's wait_time), in seconds."},
        {"can leave, first", "",
         "The file's canleave, first word: with it, a vehicle on these links may break off from the net "
         "(docs/ai.md)."},
        {"can leave, second", "", "The canleave pair's second word."},
        {"jump", "", "A jump on the links out of this node (the file's jump): for mechs with jets."},
        {"arrange nodes, spacing", "",
         "arrangenodes: the nodes this one links to are put on a circle this far round it."},
        {"hidden", "", "The file's hidden flag: as the default, yes or no."},
        {"fixed", "", "The file's fixed flag: as the default, yes or no."},
        {"autonext", "", "The file's autonext flag: as the default, yes or no."},
        {"visible", "", "The file's visible flag: as the default, yes or no."},
        {"backup", "", "A backup node (the file's backup)."},
        {"shunt", "", "The file's shunt flag on the node's links."},
        {"name", "", "The node's name (a message key or text); empty clears it."},
        {"gate", "", "The gate the links out of this node pass (the file's gate); empty clears it."},
        {"OK", "", "Put these on the node. Save Changes writes them."},
        {"Cancel", "", "Leave the node as it was."},
    };
}

// Rows of the dialog that puts a new vehicle at a node. Its key is "Node Edit - Vehicle": the dash
// is not a place where a title is cut, so the whole title has to match. The heading in the guide
// is the menu row's name, "Add veh to node", since a topic's title is free text for the reader and
// plays no part in a lookup.
std::vector<HelpRow> node_vehicle_rows() {
    // "team id" and "side" describe one setting from two ends, so their tips have to agree: Friend
    // is 1, Foe is 2 and Other is 0 in both. If the numbers change, both rows change. The count of
    // 19 mechs is plain text too, repeated in the tip of "Default Chassis" in the vehicle editor's
    // rows; neither is worked out from a table.
    return {
        {"vehicle type", "", "The kind of vehicle: the 19 mechs, then the vehicles vehicle.qrd lists."},
        {"x", "", "Where it starts, east-west (the node's place to begin with)."},
        {"y", "", "Its height (the ground under it is used)."},
        {"z", "", "Where it starts, north-south."},
        {"yaw", "", "Which way it faces, in degrees."},
        {"team id", "", "Its team: 1 your side, 2 the enemy, 0 neither (Friend, Foe, Other set it)."},
        {"side", "", "Friend, Foe or Other: sets the team id to 1, 2 or 0."},
        {"OK", "", "Make the vehicle now and write its record (said on the line under the menu)."},
        {"Cancel", "", "Close without making anything."},
    };
}

// Rows of the vehicle editor, with the items of its pages in one flat list under the key "Mech
// AI". The lookup knows the window and not the page, so two items with the same visible name need
// different labels. That is what the part after "##" is for: "Health" is the Retreat page's box
// and "Health##valve" the Valve page's. The list follows the pages in order, from p1 to Valve, and
// then the buttons at the foot; the guide prints the table in this order.
std::vector<HelpRow> mech_ai_rows() {
    // An item's label is compared whole, since editor_tip() cuts the window's title and not the
    // item: "Throttle" and "Throttle##2" are two rows. A label such as "##1211" shows no name, so
    // its second string gives the guide one, and the row prints as "| Net Distance's number | The
    // distance from its net ... |". These guide names may repeat, because nothing looks them up:
    // "Health's number" stands for both "##1213" and "##1192". Tabs are listed with "tab " before
    // their name, which keeps "tab Valve" apart from the list labelled "Valve".
    return {
        {"##vehicle", "the vehicle list",
         "The mission's mechs and AI vehicles, by their record's name. Picking another applies the one shown "
         "first."},
        {"tab p1", "p1",
         "Activation: when the vehicle wakes, and how far it leaves its net to follow a target."},
        {"tab p2", "p2", "The vehicle: chassis, loadout, pilot, team, home net and where it starts."},
        {"tab Attack", "Attack",
         "How it attacks: aim, throttle and its strategy (with the strategy's own tab)."},
        {"tab Retreat", "Retreat", "When it breaks off and goes back to its net, and for how long."},
        {"tab p5", "p5", "Its scans (looking round for targets), their trigger and collision avoidance."},
        {"tab Fire", "Fire", "Fire control: the four numbers of its firing."},
        {"tab Valve", "Valve", "The valves it sets when a condition holds (doors, alarms, mission events)."},
        {"Always active", "", "On: the vehicle is awake from the start (aiv.qrd p8, item 10)."},
        {"Disable", "", "On: the vehicle starts switched off (p6, item 1)."},
        {"Activation range", "",
         "How near a target must come to wake it (params, item 1; kept squared in play)."},
        {"Range to", "",
         "Whom the activation range is measured to: the player or the nearest enemy (p8, item 11)."},
        {"Enable Initial", "", "Whether the vehicle starts enabled (params, item 2). Saved."},
        {"Enable Now", "",
         "The same, for the running vehicle only (not saved). Grey: as the vehicle has it now."},
        {"Leave Net Range to Target", "",
         "How near a target must be for it to leave its net and follow (params, item 3; kept squared in "
         "play)."},
        {"Return to Net Range from Net", "",
         "How far from its net it may go before it turns back (params, item 4; kept squared in play). The "
         "Retreat page's Net Distance shows it too."},
        {"Approach Range to Target", "",
         "How near it closes in on its target (params, item 5). The Direct page shows it too."},
        {"Minimum Range to Target", "",
         "How near it lets a target come before it backs off (params, item 6). The Direct page shows it "
         "too."},
        {"Configuration", "", "The mech's loadout, from its stock ones (p10, item 2). Mechs only."},
        {"Default Chassis", "",
         "The chassis the record names (p12): one of the 19, or \"default\" for none."},
        {"Skin", "", "The skin its model wears, 0 to 100 (skin)."},
        {"Pilot Name", "", "The name shown for its pilot, at most 32 characters (pilot). Empty: none."},
        {"Objective Conditional", "",
         "On: the vehicle counts for its mission objective only when it holds (p12, item 2)."},
        {"can configure", "", "On: its loadout may be changed (the pilot's can_configure)."},
        {"Shutdown on start", "", "On: it starts shut down (p12, item 3)."},
        {"Home Net", "", "The net it follows (the record's first item); the Net ID box shows its number."},
        {"Net Edit", "", "Edit the home net in the net editor."},
        {"Net ID", "", "The home net's number (the record's first item). It only shows."},
        {"Show", "", "Show its home net in the world while editing (not saved). Grey: as it is now."},
        {"Show InOut", "", "Show where its net's region begins and ends (not saved)."},
        {"x", "", "Where it starts, east-west, in metres (the record's place)."},
        {"y", "", "Its starting height (the record's place)."},
        {"z", "", "Where it starts, north-south, in metres (the record's place)."},
        {"yaw", "",
         "Which way it faces at the start, in degrees (the record's third item, kept in radians)."},
        {"Send home", "", "Put the running vehicle back at its starting place, on its net."},
        {"Team", "",
         "Friend, Foe or Other: its team becomes the first of your allies, your enemies, or neither."},
        {"Team number", "", "Its team's number (the record's fourth item). It only shows; Team sets it."},
        {"Lancemate", "",
         "Whether it is one of your lancemates (lancemate: off, on, or grey, the file's third value)."},
        {"Firing Accuracy", "",
         "Its aim (p10, item 1), 0 to 1000: a number past that is kept but stops the page."},
        {"Firing Accuracy##2", "Firing Accuracy (second box)", "The second aim number (p11, item 1)."},
        {"Strategy", "", "How it attacks: Direct, Zig Zag, Circle, Jump or Random Move (p2, item 1)."},
        {"Throttle", "", "How fast it moves while it attacks (p8, item 13)."},
        {"Throttle##2", "Throttle (second box)", "The second throttle number (p8, item 9)."},
        {"tab Circle", "Circle", "Circle: it circles its target."},
        {"tab Direct", "Direct", "Direct: it drives straight at its target."},
        {"tab Jump", "Jump", "Jump: it jumps as it closes in (mechs with jets)."},
        {"tab Zig Zag", "Zig Zag", "Zig Zag: it weaves towards its target."},
        {"tab Random Move", "Random Move", "Never made: it behaves like Circle (the original says so)."},
        {"Radius", "",
         "How far round its target it circles, in metres (p2, item 5). Zig Zag's Target Distance too."},
        {"Approach", "", "How near it closes in (params, item 5). The p1 page shows it too."},
        {"Minimum Range", "", "How near it lets a target come (params, item 6). The p1 page shows it too."},
        {"Delay##jump", "Delay", "The wait before a jump (p8, item 1). The p5 page's second box too."},
        {"Delay 2##jump", "Delay 2", "The second wait (p8, item 2). The p5 page's third box too."},
        {"Duration##jump", "Duration", "How long a jump lasts (p8, item 3). The p5 page's fourth box too."},
        {"Duration 2##jump", "Duration 2", "The second length (p8, item 4). The p5 page's fifth box too."},
        {"Length", "", "How long each leg of the weave is, in metres (p2, item 6)."},
        {"Target Distance", "",
         "How far from the target it weaves, in metres (p2, item 5). Circle's Radius too."},
        {"Radius##random", "Radius (Random Move)",
         "The circle's radius, as on the Circle page (p2, item 5)."},
        {"Net Distance", "", "On: it retreats when it is the number's distance from its net (p2, item 2)."},
        {"##1211", "Net Distance's number",
         "The distance from its net (params, item 4; kept squared in play). The p1 page's Return to Net "
         "Range "
         "too."},
        {"Health", "", "On: it retreats when its health falls below the number (p2, item 4)."},
        {"##1213", "Health's number", "The health below which it retreats (p2, item 8)."},
        {"Time", "", "On: it retreats after fighting the number's time (p2, item 3)."},
        {"##1215", "Time's number", "The fighting time, in seconds (p2, item 7)."},
        {"Health Change", "", "On: it retreats when it loses the number's health at once (p9, item 4)."},
        {"##1270", "Health Change's number", "The loss of health that makes it retreat (p9, item 5)."},
        {"For timeout", "", "On: it stays back for the number's time (p6, item 3)."},
        {"##1254", "For timeout's number", "How long it stays back, in seconds (p6, item 2)."},
        {"Forever", "", "On: once it retreats it never comes back to fight (p6, item 4)."},
        {"Time##initial", "Time (Initial)", "Scan on a timer (p8, item 16). Saved."},
        {"Time##set", "Time (Set Value)", "The same for the running vehicle only. Grey: as it has it."},
        {"Hit##initial", "Hit (Initial)", "Scan when it is hit (p8, item 15). Saved."},
        {"Hit##set", "Hit (Set Value)", "The same for the running vehicle only. Grey: as it has it."},
        {"Aim##initial", "Aim (Initial)", "Scan when it is aimed at (p8, item 14). Saved."},
        {"Aim##set", "Aim (Set Value)", "The same for the running vehicle only. Grey: as it has it."},
        {"Scan Parameters", "",
         "Scan: it looks round for targets; Jump: it jumps as it scans (p8, item 17)."},
        {"##1247", "the scan's first box", "How often it scans (p8, item 8)."},
        {"##1223", "the scan's second box",
         "The scan's second number (p8, item 1). The Jump page's Delay too."},
        {"##1225", "the scan's third box",
         "The scan's third number (p8, item 2). The Jump page's Delay 2 too."},
        {"##1226", "the scan's fourth box",
         "The scan's fourth number (p8, item 3). The Jump page's Duration too."},
        {"##1227", "the scan's fifth box",
         "The scan's fifth number (p8, item 4). The Jump page's Duration 2 too."},
        {"Quit scan on trigger pull", "", "On: it stops scanning once it fires (p13, item 1)."},
        {"Collision Avoidance: Enable", "", "On: it steers round what is in its way (p8, item 5)."},
        {"##1228", "collision avoidance's first box",
         "How far ahead it looks for obstacles, in metres (p8, item 6; kept squared in play)."},
        {"##1230", "collision avoidance's second box", "Collision avoidance's second number (p8, item 7)."},
        {"##1145", "Fire Control's first box", "The first number of its firing (params, item 7)."},
        {"##1191", "Fire Control's second box", "The second number of its firing (params, item 8)."},
        {"##1216", "Fire Control's third box", "The third number of its firing (params, item 9)."},
        {"##1232", "Fire Control's fourth box", "The fourth number of its firing (p8, item 12)."},
        {"Valve", "the valve list",
         "Which valve this page sets: pick one, or type a new name and press Enter to make it (\"0\": none). "
         "Picking one gives the vehicle an order for it."},
        {"Active", "", "On: the valve is set when a condition below holds (vlist, item 15)."},
        {"Set", "", "What the valve is set to: closed (zero) or open (one) (vlist)."},
        {"Health##valve", "Health", "On: set the valve when its health falls below the number (vlist)."},
        {"##1192", "Health's number", "The health below which the valve is set (vlist)."},
        {"Ammo", "", "On: set the valve when its ammunition falls below the number (vlist)."},
        {"##1193", "Ammo's number", "The ammunition below which the valve is set (vlist)."},
        {"Fired on", "", "On: set the valve when it is fired on (vlist)."},
        {"Target Distance##valve", "Target Distance",
         "On: set the valve when the nearest enemy comes within the number (vlist)."},
        {"##1194", "Target Distance's number",
         "That distance, in metres (vlist, item 14; kept squared in play)."},
        {"Heat", "", "On: set the valve when its heat rises above the number (vlist)."},
        {"##1195", "Heat's number", "The heat above which the valve is set (vlist)."},
        {"Enters", "", "On: set the valve when it enters the region (vlist)."},
        {"Exits", "", "On: set the valve when it leaves the region (vlist)."},
        {"Region", "", "The region that Enters and Exits watch: pick one, or type its name (vlist)."},
        {"Target LOS", "", "On: set the valve when it sees its target within the number (vlist)."},
        {"##1196", "Target LOS's number", "That distance, in metres (vlist, item 12; kept squared in play)."},
        {"Pause", "", "Pause the game while editing (the whole mission stops)."},
        {"##saved", "the save line", "Where Save last wrote, or why it could not."},
        {"OK", "", "Apply, then close the window."},
        {"Apply", "", "Put the page's settings on the vehicle in the running mission."},
        {"Refresh", "",
         "Read the mission's vehicles and nets again (after adding one); the shown one stays."},
        {"Save", "",
         "Apply, then write every vehicle applied this mission into aiv.qrd in your copy of the campaign "
         "(the "
         "first save asks the copy's name; one .bak kept). From the next start."},
    };
}

// The two tech sides' display names, shared with the weapon window's rows.
std::vector<HelpRow> new_weapon_rows() {
    // Each row takes three strings. If the comma after the empty second one were dropped, the tip
    // would join onto it and become the guide name, and the description would be left null: the
    // tip would vanish, and editor_guide_cell() would read through a null pointer when the guide
    // is written. A '|' may stand in a description, where that function puts a backslash before
    // it, but not in a label or guide name, which are written as they are and would split the
    // table's cell.
    return {
        {"copy of", "", "The weapon it starts from: every number below, and all the rest, are this one's."},
        {"name", "",
         "The weapon's name in weapons.qrd and mod.txt, up to 31 letters, digits, _ and -. A name any weapon "
         "already has is refused."},
        {"ammo", "",
         "yes: the lab sells rounds for it and its bin empties as it fires. no: it never runs out."},
        {"tech", "", "The tech sides the lab offers it in: Clan, Sphere, any, or none."},
        {"title", "", "The name the lab shows; empty or the same as the name: the name."},
        {"damage", "", "The damage of a hit (DAMAGE)."},
        {"heat", "", "The heat a shot adds to the mech that fires it (HEAT's first value)."},
        {"range", "", "How far it reaches, in metres (RANGE)."},
        {"fire rate", "", "Shots a second (FIRE_RATE): 0.25 is one every four seconds."},
        {"velocity", "",
         "How fast its shot flies, metres a second (VELOCITY). A beam's own is kept: not written."},
        {"Clan tons", "",
         "Its weight in the lab of a Clan mech (MASS clan), written when the weapon is offered to the Clan."},
        {"Clan slots", "", "The critical slots it takes in a Clan mech (MASS clan)."},
        {"Sphere tons", "",
         "Its weight in the lab of a Sphere mech (MASS sphere), written when the weapon is offered to the "
         "Sphere."},
        {"Sphere slots", "", "The critical slots it takes in a Sphere mech (MASS sphere)."},
        {"rounds a ton", "", "With ammo: the rounds one ton of its ammo holds (MASS ammo)."},
        {"muzzle", "",
         "The animation at the firing end as it fires (FIRE ANIMATION). Shown where the view points."},
        {"firing sound", "", "The sound of a shot (FIRE SOUND). Played where the view points."},
        {"projectile", "",
         "The model that flies (FLYOUT MODEL): a shell, a missile, a beam's model. Not shown here."},
        {"projectile animation", "", "The animation on the flying model (FLYOUT MODEL_ANIMATION)."},
        {"trail", "", "The trail behind the shot (FLYOUT ANIMATION)."},
        {"flyby sound", "", "The sound while it flies, or a beam's while it is on (FLYOUT SOUND)."},
        {"impact", "",
         "The animation where it hits (IMPACT default ANIMATION); the other soils' are the copy's."},
        {"impact sound", "", "The sound where it hits (IMPACT default SOUND)."},
        {"OK", "",
         "Write it into your copy of the campaign (mod.txt and qbd\\reader.qbd, or its own "
         "qbd\\weapons.qrd), "
         "each file's earlier copy kept as .bak."},
        {"Cancel", "", "Close it; nothing is written."},
    };
}

}  // namespace

// The one table behind both the tips and the guide. find_row() walks it from the top, comparing
// key and then label, and goes on to later topics when a matching key lacks the item, so two
// topics with one key would act as a single list with the earlier one winning.
// write_editor_guide() prints the topics in this same order, each as a heading, its paragraph when
// it is not empty, and a table of its rows. Place a new topic where its section should stand in
// the guide.
const std::vector<HelpTopic>& editor_help_topics() {
    // Keys are exact window titles. "AI Network Editor" and "Ai Network Editor" differ by one
    // letter's case and belong to two dialogs, so they must not be made alike. "Mech AI##message"
    // has its own "OK"; an item it lacks, such as "Apply", is tried again under the title cut at
    // position 7, "Mech AI". The row functions run once, while this static is being built, so they
    // must not call editor_help_topics() themselves: entering it again during that first call is
    // undefined behaviour. Short topics have their rows written in place.
    static const std::vector<HelpTopic> topics = {
        {"main menu", "The editor's menu",
         "The menu over the mission when the editor is up (the original's, with HELP added in one of its "
         "blank "
         "rows). The view is a free camera, flown with the movement keys.",
         main_menu_rows()},
        {"Teleport", "Teleport",
         "The developers' teleport, which the original carries but never lets you reach. The window lists "
         "your "
         "own place (\"Current Location\"), the mission's nav points and the world's saved places (each "
         "world "
         "ships some: mission starts, the Instant Action base). OK moves your mech there and saves the "
         "places, "
         "nav points included, into your copy of the campaign as qbd\\<world>\\location.qrd, with the "
         "previous "
         "file saved beside it as .bak. The first save asks the copy's name.",
         teleport_rows()},
        {"Save as a new campaign", "Save as",
         "The editor never changes the campaign it opened. The first save after the game starts asks for a "
         "name "
         "and makes a copy of the campaign under it, mods\\<the name>, a mod of your own that holds only the "
         "changed files and names the campaign it was saved from. That save and every later one go into the "
         "copy. The copy is listed among MODS's campaigns with the ticks of the campaign it came from. A "
         "copy of "
         "yours opened in the editor is saved into itself, and this box does not come up.",
         save_as_rows()},
        {"net menu", "The net editor's menu",
         "The net editor's own menu, shown once a net is picked. Click a node in the world to pick it; "
         "picking "
         "another links the first to it.",
         net_menu_rows()},
        {"AI Network Editor",
         "Picking a net",
         "EDIT AI NETS first asks which net to edit (the original's dialog).",
         {{"##nets", "the list",
           "The mission's AI nets (paths), by file: net_01 is usually the main one. New Net makes an empty "
           "one "
           "at the view's pick."},
          {"OK", "", "Edit the net picked."},
          {"Cancel", "", "The same as OK, as in the original."}}},
        {"Node Parameters", "Node Params",
         "The first picked node's record, as the net file holds it. A field whose box is unticked is left to "
         "the "
         "game's default. OK puts it on the node; Save Changes writes it.",
         node_parameter_rows()},
        {"Node Edit - Vehicle", "Add veh to node",
         "A new vehicle at the first picked node, following this net. OK makes it at once and writes its "
         "record "
         "into the mission's aiv.qrd in your copy of the campaign, its AI settings copied from the first "
         "vehicle "
         "of that type in the mission.",
         node_vehicle_rows()},
        {"Delete Node",
         "Deleting",
         "Delete Node asks first, as the original did.",
         {{"OK", "", "Delete the picked node (and its links), or the picked line."},
          {"Cancel", "", "Keep it."}}},
        {"Ai Network Editor",
         "Change Net Params",
         "The original's net window: it has no parameters, only Open, which shows a second net beside the "
         "one "
         "edited.",
         {{"OK", "", "Close the window (the second net goes)."},
          {"Cancel", "", "Close the window."},
          {"Open", "", "Choose a net file of the mission to show beside the edited net."}}},
        {"Open a net file",
         "Open",
         "The mission's net and region files, from the open archives.",
         {{"##files", "the list", "The files: net_NN.qrd are nets, reg_*.qrd regions."},
          {"Open", "", "Show the file picked, drawn beside the edited net."},
          {"Cancel", "", "Close the list."}}},
        {"Tree",
         "Tree View",
         "The world's objects, the world first, then by area (row and column). It only shows.",
         {{"##tree", "the tree", "Open an item to see what it holds."},
          {"OK", "", "Close it."},
          {"Cancel", "", "Close it."}}},
        {"Editor help",
         "The Help window",
         "The quick start (above), from the HELP rows.",
         {{"Close", "", "Close the window."}}},
        {"Mech AI", "The vehicle editor (Mech AI)",
         "The original's Mech AI dialog: one of the mission's vehicles, its AI settings on pages. A number "
         "box "
         "takes what the old game's boxes took, and a bad number (or \"+0\", \"-0\") stops at that box with "
         "a "
         "message. Ranges are in metres. Some settings sit on two pages, and the page left last wins. Apply "
         "puts "
         "the settings on the vehicle in the running mission, and Save writes them for the next start.",
         mech_ai_rows()},
        {"Mech AI##message",
         "The vehicle editor's message",
         "When a box does not read, the original's message, and the page stops at that box.",
         {{"OK", "", "Close the message; correct the box and Apply again."}}},
        {"New Weapon", "New Weapon (EDIT WEAPONS)",
         "A new weapon for your copy of the campaign the editor was opened on from MODS, MISSIONS (the first "
         "save asks the copy's name; the campaign itself and an imported mod are never written). The weapon "
         "is "
         "part of that campaign whenever the copy is played. It starts as a copy of a weapon the game knows, "
         "under a free name, and every number not set is the copy's. An effect or sound is picked from those "
         "the "
         "game's weapons use, and shown once where the view points. OK writes the weapon= line into the "
         "copy's "
         "mod.txt (the old file saved beside it as mod.txt.bak), and the definition at the end of BALLISTICS "
         "in "
         "the copy's qbd\\reader.qbd (the replaced archive saved as .bak), or into the copy's own "
         "qbd\\weapons.qrd text file when it has one (the old one saved as .bak). The mech lab offers the "
         "weapon "
         "from the next start, and the old game reads the file too and leaves the extra weapon alone.",
         new_weapon_rows()},
        {"Mission settings",
         "Mission settings (MISSION SETTINGS)",
         "Settings of the mission that is open, for your copy of the campaign the editor was opened on from "
         "MODS, MISSIONS (the first save asks the copy's name; the campaign itself and an imported mod are "
         "never "
         "written). For now there is one setting: how often a kill's salvage is offered. The old game tosses "
         "a "
         "coin, 1 in 2, in two places: for a destroyed vehicle's weapons (all or none), and for a destroyed "
         "mech "
         "that lost a leg (the whole mech, or only its weapons and equipment). OK writes the line "
         "\"mission_salvage=<world> <mission> <number>\" into the copy's mod.txt (the old file saved beside "
         "it "
         "as mod.txt.bak), and it counts from the next start whenever the copy is played. A mod ticked for "
         "the "
         "campaign can set one number for every mission (\"salvage_chance=\" in its mod.txt), and a "
         "mission's "
         "own number wins over it. The main menu's campaign is never changed.",
         {{"salvage chance", "",
           "How many times in 100 a kill's salvage is offered in this mission: 0 never, 100 always, 50 the "
           "original's odds. Empty: no number of its own (a ticked mod's, else the original's)."},
          {"OK", "",
           "Write it into your copy of the campaign (mod.txt), the earlier mod.txt kept as mod.txt.bak."},
          {"Cancel", "", "Close it; nothing is written."}}},
    };
    // The reference matters here for more than saving a copy. find_row() returns the address of a
    // row inside this vector, and editor_tip() reads the description through it after the loop has
    // ended; a vector returned by value would be gone by then. The table is const and static, so
    // those addresses hold until the program ends. The texts are string literals, so a tip's
    // pointer can be kept by the caller without copying it.
    return topics;
}

}  // namespace korv3

-- One Ardour session with Brovanta on a stereo track, driven by ardour7-lua (dummy audio back-end,
-- no display) as a user drives Ardour: find the plug-in among those Ardour's scanner found, insert
-- it, find and load each factory preset by its name, export a synthesised clip through the track,
-- save, and in a second run reopen the session. Every finding is printed as one line
-- "brovanta-ardour <what> <tab-separated values>" for the test to check; the test decides
-- what is right, this script only looks.
--
--   ardour7-lua BrovantaSession.lua create FORMAT SESSION EXPORTS SECONDS EXPORT_PRESET PRESET...
--   ardour7-lua BrovantaSession.lua reopen FORMAT SESSION
--
-- FORMAT is LV2 or VST3; SESSION a folder that does not exist yet (create) or the session made
-- by create (reopen); EXPORTS the folder the export of the track (through Brovanta with
-- EXPORT_PRESET loaded) goes to, as wet/export.wav.

local mode, format, folder = arg[1], arg[2], arg[3]
local rate = 48000
local snapshot = "brovanta"

local function report (what, ...)
	print (table.concat ({ "brovanta-ardour", what, ... }, "\t"))
end

local function fail (why)
	report ("error", why)
	quit ()
	error (why)
end

local plugin_type = ({ LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 })[format]
if plugin_type == nil then fail ("unknown format " .. tostring (format)) end

AudioEngine:set_backend ("None (Dummy)", "", "")

-- Exports go out as 32-bit float WAV at the session's rate, through an export preset of ours in
-- the user's export folder (the scratch home) naming the format Ardour ships as "BWAV 32float
-- Export"; Ardour reads the folder when an export is set up.
local export_preset_id = "4f1d2ab0-7c31-4d8e-9a55-b7e2c6d0a913"
do
	local folder = ARDOUR.user_config_directory (-1) .. "/export"
	os.execute ("mkdir -p '" .. folder .. "'")
	local file = io.open (folder .. "/brovanta-float.preset", "w")
	file:write ([[<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="]] .. export_preset_id .. [[" name="Brovanta test: WAV, 32-bit float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
]])
	file:close ()
end

-- The plug-in's input parameters by label, as Ardour lists them (VST3: normalised 0..1; LV2: the
-- values of the plug-in's own ranges).
local function parameters (insert)
	local plugin = insert:plugin (0)
	local found = {}
	local which = 0
	while true do
		local port, ok = plugin:nth_parameter (which, false)
		if not ok[2] then break end
		local value = ARDOUR.LuaAPI.get_plugin_insert_param (insert, which, false)
		table.insert (found, plugin:parameter_label (port) .. "=" .. string.format ("%.9g", value))
		which = which + 1
	end
	return table.concat (found, "\t")
end

-- One export per session: with two, Ardour 7.3 sometimes corrupts its heap when a headless
-- session frees the first exporter (a double free in ~PortExportChannel, also with no plug-in at
-- all), and an exporter run a second time writes an empty file.
local function export (name, seconds)
	local exporter = Session:simple_export ()
	if not exporter:check_outputs () then fail ("nothing to export") end
	if not exporter:set_preset (export_preset_id) then fail ("no export preset") end
	-- Ardour names the file itself (export.wav): one folder per export.
	local folder = arg[4] .. "/" .. name
	os.execute ("mkdir -p '" .. folder .. "'")
	exporter:set_folder (folder)
	exporter:set_range (0, math.floor (seconds * rate))
	if not exporter:run_export () then fail ("export " .. name .. " failed") end
end

local function brovanta_on (track)
	local processor = track:nth_plugin (0)
	if processor:isnil () then fail ("no plug-in on the track") end
	return processor:to_insert ()
end

if mode == "create" then
	local seconds, export_preset = tonumber (arg[5]), arg[6]
	if create_session (folder, snapshot, rate) == nil then fail ("cannot create a session in " .. folder) end

	-- What Ardour's scanner found.
	local info = nil
	for candidate in ARDOUR.LuaAPI.list_plugins ():iter () do
		if candidate.name == "Brovanta" and candidate.type == plugin_type then
			info = candidate
			report ("found", candidate.name, candidate.creator, candidate.category,
			        tostring (candidate.n_inputs:n_audio ()), tostring (candidate.n_outputs:n_audio ()), candidate.unique_id)
		end
	end
	if info == nil then fail ("Ardour found no " .. format .. " Brovanta") end
	-- The presets Ardour lists for the plug-in before it is inserted (LV2: those of the bundle;
	-- Ardour 7 lists no file presets of a VST3 plug-in here: it finds them for an instance, by
	-- name, below).
	for preset in info:get_presets (false):iter () do
		report ("listed", preset.label)
	end

	-- A stereo region: two seconds of white noise (independent in each channel), bounced from
	-- Ardour's own noise generator on the track, before Brovanta is on it.
	local track = Session:new_audio_track (2, 2, nil, 1, "Clip", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false):front ()
	local noise = ARDOUR.LuaAPI.new_luaproc (Session, "ACE Noise")
	track:add_processor_by_index (noise, 0, nil, true)
	local region = track:bounce_range (0, math.floor (seconds * rate), ARDOUR.InterThreadInfo (), noise, true, "clip", false)
	track:remove_processor (noise, nil, true)
	if region:isnil () then fail ("no clip bounced") end
	-- Played as it is: no fade in or out, so that the plug-in meets the clip's own samples.
	region:to_audioregion ():set_fade_in_active (false)
	region:to_audioregion ():set_fade_out_active (false)
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
	-- Its two channels are the session's sources interchange/*/audiofiles/clip%L.wav and %R.wav.
	report ("region", tostring (region:to_audioregion ():n_channels ()), tostring (region:length ():samples ()))

	local processor = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, plugin_type, "")
	if processor:isnil () then fail ("Ardour cannot instantiate Brovanta") end
	track:add_processor_by_index (processor, 0, nil, true)
	local insert = processor:to_insert ()
	local plugin = insert:plugin (0)
	report ("inserted", plugin:name ())

	-- Each preset by its name, loaded; a snapshot of the session after each load keeps the state
	-- Ardour then holds for the plug-in (an LV2 plug-in's parameters are not ports, so Ardour shows
	-- no value for them; the state it saves has them).
	for i = 7, #arg do
		local preset = plugin:preset_by_label (arg[i])
		if preset == nil then
			report ("missing", arg[i])
		elseif not plugin:load_preset (preset) then
			report ("refused", arg[i])
		else
			local snapshot_name = "preset-" .. (i - 6)
			Session:save_state (snapshot_name, false, false, false, false, false)
			report ("loaded", arg[i], snapshot_name, plugin:last_preset ().label, parameters (insert))
		end
	end

	local preset = plugin:preset_by_label (export_preset)
	if preset == nil or not plugin:load_preset (preset) then fail ("cannot load " .. export_preset) end
	report ("exporting", plugin:last_preset ().label, parameters (insert))
	export ("wet", seconds)

	-- The export ends by stopping the transport, and Ardour finishes a stop on its butler thread,
	-- which then rewrites the history of every automatable control (a VST3 plug-in's parameters
	-- are such controls). Saving the session at the same moment races with that in Ardour 7.3 (an
	-- XML node freed twice, now and then), as a user who saves right after an export never does:
	-- the session is saved once the stop has been handled.
	repeat ARDOUR.LuaAPI.usleep (10000) until Session:transport_stopped ()
	ARDOUR.LuaAPI.wait_for_process_callback (16, 2000)

	Session:save_state ("", false, false, false, false, false)
	report ("saved", plugin:last_preset ().label)
elseif mode == "reopen" then
	if load_session (folder, snapshot) == nil then fail ("cannot open the session in " .. folder) end
	local track = Session:route_by_name ("Clip")
	if track:isnil () then fail ("the track is gone") end
	local insert = brovanta_on (track)
	Session:save_state ("reopened", false, false, false, false, false)
	report ("reopened", insert:plugin (0):last_preset ().label, "reopened", parameters (insert))
else
	fail ("unknown mode " .. tostring (mode))
end

-- Render a WAV file through one Linux VST2 or LV2 plug-in inside Ardour, headless.
-- Run by ardour-render.sh in Ardour's Lua session tool (ardour7-lua). Results
-- are printed as "@@ key: value" lines.
--
-- arguments: WORKDIR PLUGIN INPUT.wav EXPORT_DIR TAIL BLOCK PRESET_UUID [INDEX=VALUE ...]
-- PLUGIN: LXVST:<id from Ardour's scan cache> or LV2:<plug-in URI>.
-- TAIL: frames rendered after the input, or seconds with an "s" suffix (2s).
-- PLUGIN_ID "" renders without a plug-in (to prove the rest of the chain is transparent).
--
-- The way through Ardour: a new session on the dummy ("None") audio backend at
-- the input's sample rate, one stereo track with the plug-in before the fader,
-- parameters set through Ardour's own controls; the session is saved (Ardour
-- stores the plug-in's state), the input is placed on the track as a region in
-- the saved file, the session is loaded again (Ardour restores the plug-in's
-- state into a new instance) and its master bus is exported as a float WAV.

local work, plugin, input, export_dir = arg[1], arg[2], arg[3], arg[4]
local plugin_type, plugin_id = plugin:match("^(%u[%u%d]*):(.*)$")
if plugin ~= "" and not plugin_id then error("plug-in '" .. plugin .. "' is not LXVST:ID or LV2:URI") end
plugin_id = plugin_id or ""
local tail_arg, block, preset = arg[5], tonumber(arg[6]), arg[7]

local function fact(key, value)
	print("@@ " .. key .. ": " .. tostring(value))
	io.stdout:flush()
end

local requested = {}
for i = 8, #arg do
	local k, v = arg[i]:match("^(%d+)=([-+0-9.eE]+)$")
	if not k or not tonumber(v) then
		error("parameter argument '" .. arg[i] .. "' is not INDEX=VALUE")
	end
	requested[#requested + 1] = { index = tonumber(k), value = tonumber(v) }
end

-- Channels, rate and length of a RIFF/WAVE file, read from its header.
local function wav_info(path)
	local f = io.open(path, "rb")
	if not f then error("cannot open " .. path) end
	local file_size = f:seek("end")
	f:seek("set", 0)
	local hdr = f:read(12)
	if not hdr or #hdr < 12 or hdr:sub(1, 4) ~= "RIFF" or hdr:sub(9, 12) ~= "WAVE" then
		error(path .. " is not a RIFF/WAVE file")
	end
	local channels, rate, align, frames
	while true do
		local h = f:read(8)
		if not h or #h < 8 then break end
		local id, size = h:sub(1, 4), string.unpack("<I4", h, 5)
		if id == "fmt " then
			local fmt = f:read(size)
			if not fmt or #fmt < 14 then error(path .. ": short fmt chunk") end
			local _, c, r, _, a = string.unpack("<I2I2I4I4I2", fmt)
			channels, rate, align = c, r, a
			f:seek("cur", size % 2)
		elseif id == "data" then
			if not align or align == 0 then error(path .. ": data chunk before fmt chunk") end
			-- a streamed file may carry a bogus size: never count past the end
			frames = math.min(size, file_size - f:seek()) // align
			break
		else
			f:seek("cur", size + size % 2)
		end
	end
	f:close()
	if not frames then error(path .. " has no data chunk") end
	return channels, rate, frames
end

local function xml_escape(s)
	return (s:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"):gsub('"', "&quot;"))
end

local function main()
	local channels, rate, frames = wav_info(input)
	if channels ~= 1 and channels ~= 2 then
		error(string.format("%s has %d channels; only mono or stereo input is handled", input, channels))
	end
	fact("input", string.format("%s (%d ch, %d Hz, %d frames)", input, channels, rate, frames))

	-- the tail: frames, or seconds with an "s" suffix
	local tail = tonumber(tail_arg)
	if not tail and tail_arg:match("^[0-9.]+s$") then
		tail = math.floor(tonumber(tail_arg:sub(1, -2)) * rate + 0.5)
	end
	if not tail or tail < 0 then error("bad tail '" .. tail_arg .. "'") end
	tail = math.floor(tail)

	-- Engine: the dummy backend; create_session starts it at the given rate.
	AudioEngine:set_backend("None (Dummy)", "", "")
	if AudioEngine:set_buffer_size(block) ~= 0 then
		error("the dummy backend refused block size " .. block)
	end

	local session_dir = work .. "/session"
	if not create_session(session_dir, "render", rate) then error("Ardour could not create a session") end
	-- Keep every sample as it is on disk: no region fades, no declicking.
	Session:cfg():set_use_region_fades(false)
	Session:cfg():set_use_transport_fades(false)
	Session:cfg():set_use_monitor_fades(false)

	local track = Session:new_audio_track(2, 2, nil, 1, "Render",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false):front()
	-- A stereo panner at its centre is not an exact pass-through: bypass it.
	track:panner_shell():set_bypassed(true)

	if plugin_id ~= "" then
		local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, ARDOUR.PluginType[plugin_type], "")
		if proc:isnil() then error("Ardour could not create the plug-in (id " .. plugin_id .. ")") end
		if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then
			error("Ardour could not add the plug-in to the track")
		end
		local count = proc:to_insert():plugin(0):parameter_count()
		for _, p in ipairs(requested) do
			if p.index >= count then
				error(string.format("parameter %d does not exist (the plug-in has %d)", p.index, count))
			end
			-- Ardour accepts only values inside the parameter's range (0..1 for VST2).
			if not ARDOUR.LuaAPI.set_processor_param(proc, p.index, p.value) then
				error(string.format("Ardour refused parameter %d = %s", p.index, tostring(p.value)))
			end
		end
	elseif #requested > 0 then
		error("parameter values given but no plug-in")
	end

	if Session:save_state("", false, false, false, false, false) ~= 0 then error("saving the session failed") end
	close_session()

	-- Put the input on the track: two sources (one per channel of the file, or the
	-- one channel twice) and one region from sample 0, lengths in samples.
	local state_file = session_dir .. "/render.ardour"
	local f = assert(io.open(state_file, "rb"))
	local xml = f:read("a")
	f:close()
	local id_counter = tonumber(xml:match('id%-counter="(%d+)"'))
	if not id_counter then error("no id-counter in " .. state_file) end
	local src_l, src_r, region_id = id_counter + 1, id_counter + 2, id_counter + 3
	xml = xml:gsub('id%-counter="%d+"', 'id-counter="' .. (id_counter + 10) .. '"', 1)

	local sources = ""
	for i, id in ipairs({ src_l, src_r }) do
		sources = sources .. string.format(
			'    <Source name="%s" type="audio" flags="" id="%d" channel="%d" origin="" gain="1"/>\n',
			xml_escape(input), id, channels == 2 and i - 1 or 0)
	end
	local region = string.format(
		'<Region name="input" id="%d" type="audio" first-edit="nothing" start="0" length="%d"'
			.. ' sync-position="0" whole-file="0" opaque="1" muted="0" envelope-active="0"'
			.. ' fade-in-active="0" fade-out-active="0" scale-amplitude="1" channels="2"'
			.. ' source-0="%d" source-1="%d" master-source-0="%d" master-source-1="%d"/>',
		region_id, frames, src_l, src_r, src_l, src_r)
	local n
	xml, n = xml:gsub("<Sources/>", function() return "<Sources>\n" .. sources .. "  </Sources>" end, 1)
	if n ~= 1 then error("unexpected session file: no empty <Sources/>") end
	xml, n = xml:gsub("(<Playlists>%s*<Playlist [^>]*)/>",
		function(head) return head .. ">\n      " .. region .. "\n    </Playlist>" end, 1)
	if n ~= 1 then error("unexpected session file: no empty playlist") end
	f = assert(io.open(state_file, "wb"))
	f:write(xml)
	f:close()

	if not load_session(session_dir, "render") then error("Ardour could not load the session again") end
	fact("session", string.format("%d Hz, block %d frames", Session:nominal_sample_rate(), Session:get_block_size()))

	track = Session:route_by_name("Render"):to_track()
	local regions = track:playlist():region_list()
	if regions:size() ~= 1 then error("the track has " .. regions:size() .. " regions, expected 1") end
	for r in regions:iter() do
		local ar = r:to_audioregion()
		ar:set_fade_in_active(false)
		ar:set_fade_out_active(false)
		ar:set_envelope_active(false)
		if r:position():samples() ~= 0 or r:length():samples() ~= frames or ar:n_channels() ~= 2 then
			error(string.format("the region is at %d, %d frames, %d channels; expected 0, %d, 2",
				r:position():samples(), r:length():samples(), ar:n_channels(), frames))
		end
	end

	-- The track must feed the master bus, channel for channel.
	local master_in = Session:master_out():input()
	for i = 0, 1 do
		local out, dest = track:output():nth(i), master_in:nth(i):name()
		if not out:connected_to(dest) then
			out:disconnect_all()
			if out:connect(dest) ~= 0 then error("cannot connect the track to " .. dest) end
		end
	end

	local proc = track:nth_plugin(0)
	if plugin_id ~= "" then
		if proc:isnil() then error("the plug-in is missing after reloading the session") end
		local plug = proc:to_insert():plugin(0)
		fact("plugin", string.format("%s by %s (id %s)", plug:name(), plug:maker(), plug:unique_id()))
		local want = {}
		for _, p in ipairs(requested) do want[p.index] = p.value end
		-- Parameters count control inputs; labels, like an LV2 plug-in's ports, count
		-- all ports (an LV2 plug-in's parameter_count too). A VST2 plug-in's are the same.
		for i = 0, plug:parameter_count() - 1 do
			local port, ok = plug:nth_parameter(i, true)
			if not ok[2] then break end
			local v = ARDOUR.LuaAPI.get_processor_param(proc, i, false)
			local line = string.format("%s = %.9g", plug:parameter_label(port), v)
			if want[i] then
				line = line .. string.format(" (asked %.9g)", want[i])
				-- the value the plug-in reports after Ardour restored its state
				if math.abs(v - want[i]) > 1e-6 then fact("warning", "parameter " .. i .. " did not survive the session reload") end
			end
			fact("param." .. i, line)
		end
		fact("latency", proc:to_insert():signal_latency() .. " frames (Ardour compensates it in the export)")
	end

	local export = Session:simple_export()
	export:set_name("render")
	export:set_folder(export_dir)
	export:set_range(0, frames + tail)
	if not export:set_preset(preset) then error("export preset " .. preset .. " not found") end
	if not export:check_outputs() then error("the export has no master-bus channels") end
	local t0 = ARDOUR.LuaAPI.monotonic_time()
	if not export:run_export() then error("the export failed") end
	fact("export.seconds", string.format("%.3f", (ARDOUR.LuaAPI.monotonic_time() - t0) / 1e6))

	local out_channels, out_rate, out_frames = wav_info(export_dir .. "/render.wav")
	if out_channels ~= 2 or out_rate ~= rate or out_frames ~= frames + tail then
		error(string.format("exported %d ch, %d Hz, %d frames; expected 2, %d, %d",
			out_channels, out_rate, out_frames, rate, frames + tail))
	end
	fact("output", string.format("2 ch, %d Hz, %d frames, 32-bit float", out_rate, out_frames))
	fact("status", "ok")
end

local ok, err = pcall(main)
if not ok then
	fact("status", "failed: " .. tostring(err))
	error(err, 0)
end
